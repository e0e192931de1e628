// The VST3 SDK's sources name <Windows.h> as MSVC finds it; MinGW's headers are lower case.
#pragma once
#include <windows.h>
