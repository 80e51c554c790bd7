; wide-names.nsi -- a Unicode installer that copies, moves and renames names of every script through the wide entries
; Build:  makensis -DOUTFILE=wide.exe wide-names.nsi   (Kelvane.dll beside the script)
; Run:    wide.exe /S   (works in $PROFILE\Данные\nsis and $EXEDIR\ansi, writes nsis-results.txt in UTF-16)
Unicode true
Name "Kelvane wide names"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent

!define KELVANE '"$PLUGINSDIR\Kelvane.dll"'

!macro Note TEXT
  FileWriteUTF16LE $9 "${TEXT}$\r$\n"
!macroend

!macro Code NAME
  System::Call '${KELVANE}::EncodeW(w .r1, w "${NAME}", i 16, i 1234, i 5678) i .r0'
  !insertmacro Note "EncodeW ${NAME}|$0 $1"
!macroend

Section
  InitPluginsDir
  File "/oname=$PLUGINSDIR\Kelvane.dll" "Kelvane.dll"
  FileOpen $9 "$EXEDIR\nsis-results.txt" w
  System::Call 'kernel32::GetACP() i .r0'
  !insertmacro Note "ACP $0"
  !insertmacro Note "PROFILE $PROFILE"
  !insertmacro Note "DLL $PLUGINSDIR\Kelvane.dll"

  ; The wide entries, under the user's own folder.
  StrCpy $R9 "$PROFILE\Данные\nsis"
  System::Call '${KELVANE}::FileCopyW(w "$R9\src\", w "$R9\copy\", i 4) i .r0'
  !insertmacro Note "FileCopyW copy $0"
  System::Call '${KELVANE}::FileCopyW(w "$R9\src\*.txt", w "$R9\renamed\*.bak", i 0) i .r0'
  !insertmacro Note "FileCopyW rename $0"
  System::Call '${KELVANE}::FileCopyW(w "$R9\src\?.txt", w "$R9\single\", i 0) i .r0'
  !insertmacro Note "FileCopyW single $0"
  System::Call '${KELVANE}::FileCopyW(w "$R9\src\Отчёт.ini", w "$R9\exact\Отчёт-копия.ini", i 0) i .r0'
  !insertmacro Note "FileCopyW exact $0"
  System::Call '${KELVANE}::FileCopyW(w "$R9\copy\", w "$R9\moved\", i 5) i .r0'
  !insertmacro Note "FileCopyW move $0"
  System::Call '${KELVANE}::FileCopyW(w "$R9\src\*.txt", w "$R9\renamed\*.bak", i 0) i .r0'
  !insertmacro Note "FileCopyW again $0"

  !insertmacro Code "Иван Петров"
  !insertmacro Code "王小明"
  !insertmacro Code "😀 Émile"
  !insertmacro Code "Jane Example"
  System::Call '${KELVANE}::EncodeW(w .r1, w "Иван Петров", i 16, i 1000000, i 5678) i .r0'
  !insertmacro Note "EncodeW refused $0 $1"

  ; The 8-bit entry: "m" texts reach it in the ANSI code page.
  System::Call '${KELVANE}::FileCopy(m "$EXEDIR\ansi\src\", m "$EXEDIR\ansi\copy\", i 4) i .r0'
  !insertmacro Note "FileCopy found names $0"
  System::Call '${KELVANE}::FileCopy(m "$R9\src\*.txt", m "$R9\ansi\", i 0) i .r0'
  !insertmacro Note "FileCopy profile $0"
  System::Call '${KELVANE}::FileCopy(m "$EXEDIR\ansi\src\Отчёт.ini", m "$EXEDIR\ansi\named\", i 0) i .r0 ?u'
  !insertmacro Note "FileCopy named $0"

  !insertmacro Note "end"
  FileClose $9
SectionEnd
