// A planted fault for the AVX stack check (cmake/windows/AvxStackCheck.cmake): an aligned 32-byte
// store of a ymm register to the stack, as GCC could emit for a spill and as would fault on Win64.
// Never run; the check must refuse this object.
void vyxPlantedAlignedSpill()
{
    // Kept as written: clang-format splits an asm statement's operand lists.
    // clang-format off
    asm volatile ("vmovaps %%ymm0, 32(%%rsp)" ::: "memory");
    // clang-format on
}
