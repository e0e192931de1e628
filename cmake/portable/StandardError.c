/* Debian's static libpng and libjpeg are built for programs: they read the C library's stderr as
   a variable of the program, which code in a shared library (the plug-in) cannot do. The copies
   that Portable.cmake links in read this variable instead, which holds the same stream. (Both
   libraries print only from their default error handlers, which JUCE replaces with its own.) */
#include <stdio.h>

__attribute__ ((visibility ("hidden"))) FILE* vyxStandardError;

__attribute__ ((constructor)) static void vyxFindStandardError (void)
{
    vyxStandardError = stderr;
}
