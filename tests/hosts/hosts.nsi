; hosts.nsi -- the NSIS lines of docs/hosts.md in a silent installer that writes down what they returned
; Build:  makensis [-DANSI] -DOUTFILE=host.exe hosts.nsi   (dist\win32\Kelvane.dll beside the script)
!ifdef ANSI
  Unicode false
!endif

Name "Kelvane host declarations"
OutFile "${OUTFILE}"
RequestExecutionLevel user
SilentInstall silent

Section
!define KELVANE '"$PLUGINSDIR\Kelvane.dll"'
!define FILECOPY_MOVE 1
!define FILECOPY_OVERWRITE 2
!define FILECOPY_RECURSE 4

  InitPluginsDir
  File "/oname=$PLUGINSDIR\Kelvane.dll" "dist\win32\Kelvane.dll"

  ; Copy every .txt of data\ and its subdirectories, as .bak, replacing older copies.
  ; $5 is 1 when the copy ran to its end, 0 on failure.
  IntOp $1 ${FILECOPY_RECURSE} | ${FILECOPY_OVERWRITE}
  System::Call '${KELVANE}::FileCopy(m "$EXEDIR\data\*.txt", m "$EXEDIR\copied\*.bak", i r1) i .r5'

  ; A code longer than NSIS's string size needs a buffer of its own: 2000 characters and the NUL.
  System::Alloc 2001
  Pop $R0
  System::Call '${KELVANE}::Encode(p R0, m "Jane Example", i 2000, i 1234, i 5678) i .r6'
  ; $6 is 2000; read the code back in parts that fit a variable.
  System::Call '*$R0(&m1000 .r2)'
  IntOp $R1 $R0 + 1000
  System::Call '*$R1(&m1000 .r3)'
  System::Free $R0

  ; The last call unloads the DLL: $7 is 38, $4 the text.
  System::Call '${KELVANE}::WriteCLSID(m .r4, i 1, i 2, i 3, i 4) i .r7 ?u'

  FileOpen $9 "$EXEDIR\results.txt" w
  FileWrite $9 "FileCopy $5$\r$\n"
  ; The two parts together are longer than one NSIS string: they are written one by one.
  FileWrite $9 "Encode $6 "
  FileWrite $9 $2
  FileWrite $9 $3
  FileWrite $9 "$\r$\n"
  FileWrite $9 "WriteCLSID $7 $4$\r$\n"
  FileWrite $9 "end$\r$\n"
  FileClose $9
SectionEnd
