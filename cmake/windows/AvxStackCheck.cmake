# Fails when an AVX2 or AVX-512 object of the Windows build moves a ymm or zmm register to or
# from the stack with an instruction that needs its operand aligned. On Win64, GCC keeps the
# stack aligned to 16 bytes only and does not realign it for 32- or 64-byte spills, so such an
# access would fault (or, with vmovnt*, corrupt) at run time whenever the frame is not aligned.
# Today GCC emits none (it uses the unaligned vmovups/vmovdqu for those spills, when it spills);
# this check makes sure it stays so whatever the code or the compiler version.
#   cmake -DOBJDUMP=<objdump> -DOBJECTS=<object;...> -P AvxStackCheck.cmake
set (_checked 0)
set (_found "")
foreach (object IN LISTS OBJECTS)
    if (NOT object MATCHES "Avx")
        continue()
    endif()
    execute_process (COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${object}"
                     OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "${OBJDUMP} could not disassemble ${object}")
    endif()
    math (EXPR _checked "${_checked} + 1")
    string (REGEX MATCHALL "[^\n]*vmov(aps|apd|dqa|dqa32|dqa64|ntps|ntpd|ntdq|ntdqa)[ \t][^\n]*%[yz]mm[^\n]*" moves "${listing}")
    foreach (move IN LISTS moves)
        if (move MATCHES "\\(%r[sb]p")
            get_filename_component (name "${object}" NAME)
            string (APPEND _found "\n  ${name}: ${move}")
        endif()
    endforeach()
endforeach()

if (_checked EQUAL 0)
    message (FATAL_ERROR "no AVX2 or AVX-512 object was given to check")
endif()
if (_found)
    message (FATAL_ERROR "aligned ymm/zmm stack accesses, which fault on Win64's 16-byte aligned stack:${_found}")
endif()
