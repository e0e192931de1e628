// A planted fault for the AVX stack check (cmake/windows/AvxStackCheck.cmake): an aligned 32-byte
// store of a ymm register to the stack, as GCC could emit for a spill and as would fault on Win64.
// Never run; the check must refuse this object.
void vyxPlantedAlignedSpill()
{
    asm volatile ("vmovaps %%ymm0, 32(%%rsp)" ::: "memory");
}
