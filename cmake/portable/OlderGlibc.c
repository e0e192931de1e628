/* What the shipped binaries would otherwise need of glibc 2.35, the version Debian 12 builds them
   against; they are linked with --wrap for these names, so that every call lands here instead.

   - hypot and hypotf: 2.35 gave them a new symbol version (the same results, without the old
     SVID error handling). Here they go to the versions every glibc since 2.2.5 has.
   - _dl_find_object, new in 2.35: GCC 12's unwinder, linked in with libgcc, looks up the
     exception-handling data of the code that throws with it. Here it is found the way unwinders
     did before 2.35, by walking the loaded objects' program headers. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>

double vyxGlibcHypot (double x, double y);
float vyxGlibcHypotf (float x, float y);

__asm__ (".symver vyxGlibcHypot, hypot@GLIBC_2.2.5");
__asm__ (".symver vyxGlibcHypotf, hypotf@GLIBC_2.2.5");

double __wrap_hypot (double x, double y);
float __wrap_hypotf (float x, float y);

double __wrap_hypot (double x, double y)
{
    return vyxGlibcHypot (x, y);
}

float __wrap_hypotf (float x, float y)
{
    return vyxGlibcHypotf (x, y);
}

/* The loaded object whose segments hold an address. */
struct ObjectSearch
{
    uintptr_t address;
    struct dl_find_object* result;
    int found;
};

static int findObject (struct dl_phdr_info* info, size_t size, void* data)
{
    struct ObjectSearch* search = data;
    uintptr_t start = UINTPTR_MAX, end = 0;
    void* ehFrame = NULL;
    int holdsAddress = 0;

    (void) size;

    for (ElfW (Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW (Phdr)* header = &info->dlpi_phdr[i];
        const uintptr_t begin = (uintptr_t) info->dlpi_addr + header->p_vaddr;

        if (header->p_type == PT_LOAD)
        {
            const uintptr_t finish = begin + header->p_memsz;
            holdsAddress |= search->address >= begin && search->address < finish;
            start = begin < start ? begin : start;
            end = finish > end ? finish : end;
        }
        else if (header->p_type == PT_GNU_EH_FRAME)
        {
            ehFrame = (void*) begin;
        }
    }

    if (! holdsAddress)
        return 0;

    search->result->dlfo_flags = 0;
    search->result->dlfo_map_start = (void*) start;
    search->result->dlfo_map_end = (void*) end;
    search->result->dlfo_link_map = NULL;
    search->result->dlfo_eh_frame = ehFrame;
    search->found = 1;
    return 1;
}

int __wrap__dl_find_object (void* address, struct dl_find_object* result)
{
    struct ObjectSearch search = { (uintptr_t) address, result, 0 };
    dl_iterate_phdr (findObject, &search);
    return search.found ? 0 : -1;
}
