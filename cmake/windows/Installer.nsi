; The Windows installer of VYX TREMOLO (NSIS 3), made by cmake/windows/Packaging.cmake: the VST3
; bundle into the folder where every Windows host looks (C:\Program Files\Common Files\VST3), and
; vyx-host.exe, the licence, the read-me and the uninstaller into the folder chosen (by default
; C:\Program Files\VYX Audio\VYX TREMOLO; an upgrade keeps the one chosen before). Silent with /S.
; Neither the installer nor the uninstaller touches anything while a program holds the plug-in's
; DLL or vyx-host.exe (a DAW with the plug-in loaded): they ask the user to close it and retry,
; and silent, they end with exit code 3 (uninstall.exe too) and leave the installed version whole. The uninstaller
; removes all of it and its entry in Apps & features.
;   makensis -DVERSION=... -DSTAGE=<folder with the files> -DUNINSTALL=<uninstall.exe> -DOUTFILE=<setup.exe> Installer.nsi
; uninstall.exe (tools/windows/Uninstall.cpp) runs NSIS's uninstaller, uninstaller.exe, and waits
; for it: started directly, an NSIS uninstaller returns at once and goes on in a copy of itself.
; A 64-bit installer, like the plug-in: it runs where the plug-in does (and under a Wine without
; 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include FileFunc.nsh

!define PRODUCT "VYX TREMOLO"
!define COMPANY "VYX Audio"
!define BUNDLE "VYX TREMOLO.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define DLL "${VST3_FOLDER}\${BUNDLE}\Contents\x86_64-win\${BUNDLE}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${COMPANY}\${PRODUCT}"
; An upgrade installs where the version before it went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

; Version information, as the plug-in's DLL and vyx-host.exe have it (the uninstaller's too).
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COMPANY}, AGPL-3.0"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}/LICENSE.txt"
DirText "The plug-in goes to ${VST3_FOLDER}, where every VST3 host looks. Setup installs vyx-host.exe (a command-line host for checking the plug-in), the licence, a read-me and the uninstaller in the folder below." "Folder for vyx-host.exe and the read-me"

;==============================================================================
; findFileInUse: $R0 becomes the first of the plug-in's files that a running program holds (it
; cannot be opened for writing: a host has the plug-in loaded, or vyx-host.exe runs), else "".
!macro FindFileInUse UN
Function ${UN}isHeld
    StrCpy $R1 0
    IfFileExists $R0 0 free
    ClearErrors
    FileOpen $R2 $R0 a
    IfErrors 0 opened
    StrCpy $R1 1
    Goto free
  opened:
    FileClose $R2
  free:
FunctionEnd

Function ${UN}findFileInUse
    StrCpy $R0 "${DLL}"
    Call ${UN}isHeld
    StrCmp $R1 1 done
    StrCpy $R0 "$INSTDIR\vyx-host.exe"
    Call ${UN}isHeld
    StrCmp $R1 1 done
    StrCpy $R0 ""
  done:
FunctionEnd

; Returns once nothing holds the files; else asks to close the program and retry, and ends with
; exit code 3 when the user cancels or no one can be asked (/S).
Function ${UN}waitUntilFree
  retry:
    Call ${UN}findFileInUse
    StrCmp $R0 "" free
    IfSilent quit
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "A program is using $R0: a DAW or other host with ${PRODUCT} loaded, or vyx-host.exe.$\r$\n$\r$\nClose it, then choose Retry. Cancel leaves the installed version as it is." IDRETRY retry
  quit:
    SetErrorLevel 3
    Quit
  free:
FunctionEnd
!macroend
!insertmacro FindFileInUse ""
!insertmacro FindFileInUse "un."

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
    Call un.waitUntilFree
FunctionEnd

Section "${PRODUCT}"
    Call waitUntilFree

    ; A bundle left by an earlier version goes first, so that no old file stays in it.
    RMDir /r "${VST3_FOLDER}\${BUNDLE}"
    SetOutPath "${VST3_FOLDER}"
    File /r "${STAGE}/${BUNDLE}"

    ; An earlier version in another folder goes, so that no copy is left without its uninstaller.
    ReadRegStr $R3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCmp $R3 "" fresh
    StrCmp $R3 $INSTDIR fresh
    Delete "$R3\vyx-host.exe"
    Delete "$R3\LICENSE.txt"
    Delete "$R3\COPYRIGHT.txt"
    Delete "$R3\README.txt"
    Delete "$R3\uninstall.exe"
    Delete "$R3\uninstaller.exe"
    RMDir "$R3"
    RMDir "$R3\.."
  fresh:

    SetOutPath "$INSTDIR"
    File "${STAGE}/vyx-host.exe"
    File "${STAGE}/LICENSE.txt"
    File "${STAGE}/COPYRIGHT.txt"
    File "${STAGE}/README.txt"
    File "/oname=uninstall.exe" "${UNINSTALL}"
    WriteUninstaller "$INSTDIR\uninstaller.exe"

    ${GetSize} "${VST3_FOLDER}\${BUNDLE}" "/S=0K" $R4 $R5 $R6
    ${GetSize} "$INSTDIR" "/S=0K" $R5 $R6 $R7
    IntOp $R4 $R4 + $R5
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstaller.exe,0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $R4
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    RMDir /r "${VST3_FOLDER}\${BUNDLE}"
    ; The VST3 folder itself only if nothing else is in it.
    RMDir "${VST3_FOLDER}"
    Delete "$INSTDIR\vyx-host.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\COPYRIGHT.txt"
    Delete "$INSTDIR\README.txt"
    ; uninstall.exe, which waits for this, and this uninstaller go once it ends (they are running).
    Delete "$INSTDIR\uninstall.exe"
    Delete "$INSTDIR\uninstaller.exe"
    RMDir "$INSTDIR"
    RMDir "$INSTDIR\.."
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
