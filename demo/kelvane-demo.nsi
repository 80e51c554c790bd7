; kelvane-demo.nsi -- a small installer that calls Kelvane.dll through the System plug-in
;
; Build:  makensis kelvane-demo.nsi   (makes kelvane-demo.exe from ../dist/win32/Kelvane.dll;
;         -DKELVANE_DLL=/path/to/Kelvane.dll takes another, -DOUTFILE=name.exe names the installer,
;         -DANSI makes an ANSI installer: the default is Unicode)
; Run:    kelvane-demo.exe /S   (writes kelvane-demo.txt beside the installer)
;
; The DLL is not an NSIS plug-in: it is extracted into $PLUGINSDIR at run time
; and called by its quoted full path. The Unicode installer calls the wide
; entries FileCopyW and EncodeW with "w" texts (UTF-16), which carry names of
; every script; the ANSI installer calls FileCopy and Encode with "m" texts
; (the ANSI code page). Numbers are "i"; the System plug-in's default calling
; convention on x86 is the standard one, which is what Kelvane uses. An output
; "w .r0" or "m .r0" gets a buffer of NSIS's string size (1024 characters).

!ifdef ANSI
  Unicode false
!endif
!ifndef OUTFILE
  !define OUTFILE "kelvane-demo.exe"
!endif
!ifndef KELVANE_DLL
  !define KELVANE_DLL "..\dist\win32\Kelvane.dll"
!endif

Name "Kelvane demo"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent
ShowInstDetails nevershow

!define KELVANE '"$PLUGINSDIR\Kelvane.dll"'
; The entries and the text type of this build.
!ifdef ANSI
  !define FILECOPY "FileCopy"
  !define ENCODE "Encode"
  !define TEXT "m"
!else
  !define FILECOPY "FileCopyW"
  !define ENCODE "EncodeW"
  !define TEXT "w"
!endif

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
  ; A null time stands for the current UTC time.
  System::Call '${KELVANE}::EncodeDateTimeStr(m .r0, i 123456, i 654321, p 0) i .r1'
  FileWrite $9 "EncodeDateTimeStr 123456 654321 now $1 $0$\r$\n"

  ; Files: lay down a small tree from the installer's payload.
  StrCpy $INSTDIR "$EXEDIR\installed"
  CreateDirectory "$INSTDIR"
  SetOutPath "$PLUGINSDIR\payload"
  File /r "payload\*"
  SetOutPath "$EXEDIR"
  ; A recursive copy (FILECOPY_RECURSE = 4): a source ending in "\" takes every file,
  ; a target ending in "\" keeps every name; the directory structure comes along.
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$PLUGINSDIR\payload\", ${TEXT} "$INSTDIR\staging\", i 4) i .r1'
  FileWrite $9 "FileCopy payload to staging, recursive copy: $1$\r$\n"
  ; A recursive move (FILECOPY_MOVE + FILECOPY_RECURSE = 5) of a whole directory: one rename.
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$INSTDIR\staging\", ${TEXT} "$INSTDIR\app\", i 5) i .r1'
  FileWrite $9 "FileCopy staging to app, recursive move: $1$\r$\n"
  ; A rename by pattern: every .ini, copied into backup with the extension .bak.
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$INSTDIR\app\*.ini", ${TEXT} "$INSTDIR\backup\*.bak", i 0) i .r1'
  FileWrite $9 "FileCopy *.ini to backup\*.bak: $1$\r$\n"
  ; The same again fails: the target exists and FILECOPY_OVERWRITE (2) is not given.
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$INSTDIR\app\*.ini", ${TEXT} "$INSTDIR\backup\*.bak", i 0) i .r1'
  FileWrite $9 "FileCopy *.ini to backup\*.bak again: $1$\r$\n"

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
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$PLUGINSDIR\payload\setup.ini", ${TEXT} "$3\", i 0) i .r1'
  FileWrite $8 "FileCopy setup.ini into the deepest directory: $1$\r$\n"
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$EXEDIR\deep\", ${TEXT} "$EXEDIR\deepc\", i 4) i .r1'
  FileWrite $8 "FileCopy deep to deepc, recursive copy: $1$\r$\n"
  ; "*.*" rather than "*": no one-rename move, every level is visited.
  System::Call '${KELVANE}::${FILECOPY}(${TEXT} "$EXEDIR\deepc\*.*", ${TEXT} "$EXEDIR\deepm\", i 5) i .r1'
  FileWrite $8 "FileCopy deepc to deepm, moved level by level: $1$\r$\n"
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
