; kelvane-demo.nsi -- a small installer that calls Kelvane.dll through the System plug-in
;
; Build:  makensis kelvane-demo.nsi   (makes kelvane-demo.exe from ../dist/win32/Kelvane.dll;
;         -DKELVANE_DLL=/path/to/Kelvane.dll takes another, -DOUTFILE=name.exe names the installer,
;         -DANSI makes an ANSI installer: the default is Unicode)
; Run:    demo/make-tree DIR, then DIR\kelvane-demo.exe   (/S runs it silently; it writes
;         kelvane-demo.txt beside itself, demo/expected-output.txt holds what it writes)
;
; The DLL is not an NSIS plug-in: it is extracted into $PLUGINSDIR at run time
; and called by its quoted full path. The Unicode installer calls the wide
; entries FileCopyW and EncodeW with "w" texts (UTF-16), which carry names of
; every script; the ANSI installer calls FileCopy and Encode with "m" texts
; (the ANSI code page). Numbers are "i"; the System plug-in's default calling
; convention on x86 is the standard one, which is what Kelvane uses. An output
; "w .r0" or "m .r0" gets a buffer of NSIS's string size (1024 characters).
; "?e" after a FileCopy call pushes the thread's last-error value: 0 with the result
; 1, the code of the cause with 0. The copy of demo-tree (10,000 files, made beside
; the installer by demo/make-tree) shows its steps in the details list and on the
; progress bar through a callback of the System plug-in.

!ifdef ANSI
  Unicode false
!endif
!ifndef OUTFILE
  !define OUTFILE "kelvane-demo.exe"
!endif
!ifndef KELVANE_DLL
  !define KELVANE_DLL "..\dist\win32\Kelvane.dll"
!endif

!include WinMessages.nsh

Name "Kelvane demo"
OutFile "${OUTFILE}"
RequestExecutionLevel user
ShowInstDetails show
Page instfiles

!define KELVANE '"$PLUGINSDIR\Kelvane.dll"'
; The entries and the text type of this build.
!ifdef ANSI
  !define FILECOPY "FileCopy"
  !define FILECOPYEX "FileCopyEx"
  !define ENCODE "Encode"
  !define TEXT "m"
!else
  !define FILECOPY "FileCopyW"
  !define FILECOPYEX "FileCopyExW"
  !define ENCODE "EncodeW"
  !define TEXT "w"
!endif
!define FILECOPY_STEP_COPIED 1
!define FILECOPY_STEP_DIRECTORY_MADE 5
!define FILECOPY_CONTINUE 0
!define FILECOPY_CANCEL 1

; Copies $5 to $6 recursively with FileCopyEx, cancelling at the copied file whose count is
; $8 (-1: never); $7 is the progress bar. Leaves the result in $1 and the reason in $2; the
; callback's last arguments stay in $R1 to $R9 (context, step, source, target, size_kib,
; files_done, files_total, kib_done, kib_total).
Function CopyWithProgress
  StrCpy $R6 0
  StrCpy $R7 0
  StrCpy $R8 0
  StrCpy $R9 0
  System::Get '(i .R1, i .R2, ${TEXT} .R3, ${TEXT} .R4, i .R5, i .R6, i .R7, i .R8, i .R9) iss'
  Pop $R0
  ; "?e" is needed here: what the script pops tells a callback ("callback1") from the end.
  System::Call '${KELVANE}::${FILECOPYEX}(${TEXT} r5, ${TEXT} r6, i 4, k R0, p 0) i .r1 ?e'
  step:
    Pop $2
    StrCmp $2 "callback1" 0 done
    StrCpy $3 ${FILECOPY_CONTINUE}
    StrCmp $R2 ${FILECOPY_STEP_DIRECTORY_MADE} 0 +3
      DetailPrint "Made $R4"
      Goto answer
    StrCmp $R2 ${FILECOPY_STEP_COPIED} 0 answer
      ; Each file's name in the status line only: a list of 10,000 lines is slow to grow.
      SetDetailsPrint textonly
      DetailPrint "Copied $R4"
      SetDetailsPrint both
      StrCmp $R6 $8 0 +2
        StrCpy $3 ${FILECOPY_CANCEL}
    answer:
    SendMessage $7 ${PBM_SETRANGE32} 0 $R9
    SendMessage $7 ${PBM_SETPOS} $R8 0
    Push $3
    System::Call $R0
    Goto step
  done:
  System::Free $R0
FunctionEnd

; Removes a chain of one-letter directories from its deepest one, $3, up to $4, and the file
; setup.ini in the deepest: NSIS's own Delete and RMDir stop at 260 characters, the wide
; functions with "\\?\" do not.
Function RemoveChain
  System::Call 'kernel32::DeleteFileW(w "\\?\$3\setup.ini") i .r6'
  up:
    System::Call 'kernel32::RemoveDirectoryW(w "\\?\$3") i .r6'
    StrCmp $3 $4 done
    StrCpy $3 $3 -2
    Goto up
  done:
FunctionEnd

Section
  InitPluginsDir
  File "/oname=$PLUGINSDIR\Kelvane.dll" "${KELVANE_DLL}"
  FileOpen $9 "$EXEDIR\kelvane-demo.txt" w

  ; Class identifiers: four 32-bit numbers in, 38 characters out.
  System::Call '${KELVANE}::WriteCLSID(m .r0, i 0x00020906, i 0, i 0xC0000000, i 0x46) i .r1'
  FileWrite $9 "WriteCLSID $1 $0$\r$\n"
  System::Call '${KELVANE}::WriteCLSID(m .r0, i 1, i 2, i 3, i 4) i .r1'
  FileWrite $9 "WriteCLSID $1 $0$\r$\n"

  ; Keyed codes: a text and two keys (each below 1,000,000) in, a code of the asked length out.
  ; EncodeW's code of an ASCII text is Encode's.
  System::Call '${KELVANE}::${ENCODE}(${TEXT} .r0, ${TEXT} "Kelvane", i 16, i 123456, i 654321) i .r1'
  FileWrite $9 "Encode 16 123456 654321 Kelvane $1 $0$\r$\n"
  System::Call '${KELVANE}::${ENCODE}(${TEXT} .r0, ${TEXT} "user@example.org", i 16, i 999999, i 999999) i .r1'
  FileWrite $9 "Encode 16 999999 999999 user@example.org $1 $0$\r$\n"
  ; A key of 1,000,000 is refused: result 0, empty code.
  System::Call '${KELVANE}::${ENCODE}(${TEXT} .r0, ${TEXT} "Kelvane", i 16, i 1000000, i 1) i .r1'
  FileWrite $9 "Encode 16 1000000 1 Kelvane $1 [$0]$\r$\n"

  ; A timestamp code of a given SYSTEMTIME: year, month, day of the week, day,
  ; hour, minute, second, milliseconds, each a 16-bit field (&i2).
  System::Call '*(&i2 2026, &i2 12, &i2 5, &i2 18, &i2 11, &i2 20, &i2 33, &i2 457) p .r2'
  System::Call '${KELVANE}::EncodeDateTimeStr(m .r0, i 123456, i 654321, p r2) i .r1'
  System::Free $2
  FileWrite $9 "EncodeDateTimeStr 123456 654321 2026-12-18T11:20:33.457 $1 $0$\r$\n"
  ; A null time stands for the current UTC time: its code changes from run to run, so it goes
  ; to the details list only.
  System::Call '${KELVANE}::EncodeDateTimeStr(m .r0, i 123456, i 654321, p 0) i .r1'
  DetailPrint "EncodeDateTimeStr now: $0"
  FileWrite $9 "EncodeDateTimeStr 123456 654321 now $1$\r$\n"

  ; Files: lay down a small tree from the installer's payload.
  StrCpy $INSTDIR "$EXEDIR\installed"
  CreateDirectory "$INSTDIR"
  SetOutPath "$PLUGINSDIR\payload"
  File /r "payload\*"
  SetOutPath "$EXEDIR"
  ; A recursive copy (FILECOPY_RECURSE = 4): a source ending in "\" takes every file,
  ; a target ending in "\" keeps every name; the directory structure comes along.
  ; Each line says the result and the reason ("?e" pushes it; 0 with a result of 1).
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$PLUGINSDIR\payload\", ${TEXT} "$INSTDIR\staging\", i 4) i .r1 ?e'
  Pop $2
  FileWrite $9 "FileCopy payload to staging, recursive copy: $1 $2$\r$\n"
  ; A recursive move (FILECOPY_MOVE + FILECOPY_RECURSE = 5) of a whole directory: one rename.
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$INSTDIR\staging\", ${TEXT} "$INSTDIR\app\", i 5) i .r1 ?e'
  Pop $2
  FileWrite $9 "FileCopy staging to app, recursive move: $1 $2$\r$\n"
  ; A rename by pattern: every .ini, copied into backup with the extension .bak.
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$INSTDIR\app\*.ini", ${TEXT} "$INSTDIR\backup\*.bak", i 0) i .r1 ?e'
  Pop $2
  FileWrite $9 "FileCopy *.ini to backup\*.bak: $1 $2$\r$\n"
  ; The same again fails: the target exists and FILECOPY_OVERWRITE (2) is not given (80).
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$INSTDIR\app\*.ini", ${TEXT} "$INSTDIR\backup\*.bak", i 0) i .r1 ?e'
  Pop $2
  FileWrite $9 "FileCopy *.ini to backup\*.bak again: $1 $2$\r$\n"

  ; Progress: every file of demo-tree, then a copy that cancels itself at the 100th file, as a
  ; callback does when the user asks: the call returns 0, the reason is 1223, and exactly the
  ; 100 files it heard are in the target, each whole.
  FindWindow $7 "#32770" "" $HWNDPARENT
  GetDlgItem $7 $7 1004  ; the progress bar of the installing page
  StrCpy $5 "$EXEDIR\demo-tree\"
  StrCpy $6 "$INSTDIR\data\"
  StrCpy $8 -1
  Call CopyWithProgress
  FileWrite $9 "FileCopyEx demo-tree to data: $1 $2, $R6 of $R7 files, $R8 of $R9 KiB$\r$\n"
  StrCpy $6 "$INSTDIR\partial\"
  StrCpy $8 100
  Call CopyWithProgress
  FileWrite $9 "FileCopyEx demo-tree to partial, cancelled at file 100: $1 $2, $R6 of $R7 files$\r$\n"

  ; The deepest tree the 770-character bound allows: one-letter directories under
  ; "deep", made with the wide function and its "\\?\" form (NSIS's own stops at
  ; 260 characters). FileCopy keeps each level's texts off the stack, so the
  ; installer's thread copies and moves it level by level. Written to its own file,
  ; as the depth follows from where the installer runs.
  FileOpen $8 "$EXEDIR\kelvane-demo-deep.txt" w
  StrCpy $3 "$EXEDIR\deep"
  StrCpy $4 "$EXEDIR\deepm"
  StrCpy $5 0
  System::Call 'kernel32::CreateDirectoryW(w "\\?\$3", p 0) i .r6'
  deep_level:
    StrLen $6 "$4\d\setup.ini"
    IntCmp $6 770 0 0 deep_made
    StrCpy $3 "$3\d"
    StrCpy $4 "$4\d"
    System::Call 'kernel32::CreateDirectoryW(w "\\?\$3", p 0) i .r6'
    IntOp $5 $5 + 1
    Goto deep_level
  deep_made:
  FileWrite $8 "levels $5$\r$\n"
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$PLUGINSDIR\payload\setup.ini", ${TEXT} "$3\", i 0) i .r1 ?e'
  Pop $2
  FileWrite $8 "FileCopy setup.ini into the deepest directory: $1 $2$\r$\n"
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$EXEDIR\deep\", ${TEXT} "$EXEDIR\deepc\", i 4) i .r1 ?e'
  Pop $2
  FileWrite $8 "FileCopy deep to deepc, recursive copy: $1 $2$\r$\n"
  ; "*.*" rather than "*": no one-rename move, every level is visited.
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$EXEDIR\deepc\*.*", ${TEXT} "$EXEDIR\deepm\", i 5) i .r1 ?e'
  Pop $2
  FileWrite $8 "FileCopy deepc to deepm, moved level by level: $1 $2$\r$\n"
  ; The move left the copy's directories removed, and the bottom file at the bottom of deepm.
  System::Call 'kernel32::GetFileAttributesW(w "\\?\$EXEDIR\deepc") i .r6'
  IntCmp $6 -1 0 +2 +2
    FileWrite $8 "deepc removed by the move: 1 0$\r$\n"
  System::Call 'kernel32::GetFileAttributesW(w "\\?\$4\setup.ini") i .r6'
  IntCmp $6 -1 +2
    FileWrite $8 "setup.ini moved to the bottom of deepm: 1 0$\r$\n"
  ; No deep tree is left behind.
  StrCpy $0 $4  ; the deepest directory of deepm
  StrCpy $4 "$EXEDIR\deep"
  Call RemoveChain  ; from $3, the deepest directory of deep
  StrCpy $3 $0
  StrCpy $4 "$EXEDIR\deepm"
  Call RemoveChain
  System::Call 'kernel32::GetFileAttributesW(w "\\?\$EXEDIR\deep") i .r6'
  System::Call 'kernel32::GetFileAttributesW(w "\\?\$EXEDIR\deepm") i .r7'
  IntOp $6 $6 & $7
  IntCmp $6 -1 0 +2 +2
    FileWrite $8 "deep trees removed: 1 0$\r$\n"
  FileClose $8

  ; The marker exports take nothing and return nothing; "error" would mean not found.
  System::Call '${KELVANE}::____Version_1_0____() i .r1'
  StrCmp $1 "error" 0 +2
    FileWrite $9 "marker ____Version_1_0____ not found$\r$\n"
  System::Call '${KELVANE}::____Kelvane_Setup_Library____() i .r1'
  StrCmp $1 "error" 0 +2
    FileWrite $9 "marker ____Kelvane_Setup_Library____ not found$\r$\n"

  ; The last call unloads the DLL (?u), so $PLUGINSDIR can be removed.
  System::Call '${KELVANE}::WriteCLSID(m .r0, i 0xFFFFFFFF, i 0xFFFFFFFF, i 0xFFFFFFFF, i 0xFFFFFFFF) i .r1 ?u'
  FileWrite $9 "WriteCLSID $1 $0$\r$\n"

  FileClose $9
SectionEnd
