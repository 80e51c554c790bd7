; wide-names.iss -- a silent setup that copies, moves and renames names of every script through the wide entries
; Build:  ISCC.exe /Q wide-names.iss   (Kelvane.dll beside the script)
; Run:    wide-setup.exe /VERYSILENT /SUPPRESSMSGBOXES   (works in %USERPROFILE%\Данные\inno, writes inno-results.txt)
[Setup]
AppName=Kelvane wide names
AppVersion=1.0
DefaultDirName={src}\installed
OutputDir=.
OutputBaseFilename=wide-setup
Uninstallable=no
PrivilegesRequired=lowest
DisableDirPage=yes
DisableReadyPage=yes
CreateAppDir=no

[Files]
Source: "Kelvane.dll"; Flags: dontcopy

[Code]
function KvFileCopyW(Source, Target: String; Flags: Cardinal): Integer;
external 'FileCopyW@files:Kelvane.dll stdcall setuponly';

function KvEncodeW(Output, Text: String; Length, FirstKey, SecondKey: Cardinal): Integer;
external 'EncodeW@files:Kelvane.dll stdcall setuponly';

function GetACP(): Cardinal;
external 'GetACP@kernel32.dll stdcall';

procedure Note(Line: String);
var
  Lines: TArrayOfString;
begin
  SetArrayLength(Lines, 1);
  Lines[0] := Line;
  SaveStringsToUTF8File(ExpandConstant('{src}\inno-results.txt'), Lines, True);
end;

function CodeOf(Text: String; FirstKey: Cardinal): String;
var
  Code: String;
begin
  SetLength(Code, 17);
  SetLength(Code, KvEncodeW(Code, Text, 16, FirstKey, 5678));
  Result := IntToStr(Length(Code)) + ' ' + Code;
end;

procedure NoteCopy(What, Source, Target: String; Flags: Cardinal);
begin
  Note('FileCopyW ' + What + ' ' + IntToStr(KvFileCopyW(Source, Target, Flags)));
end;

procedure NoteCode(Text: String);
begin
  Note('EncodeW ' + Text + '|' + CodeOf(Text, 1234));
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  Data: String;
begin
  if CurStep <> ssPostInstall then Exit;
  Note('ACP ' + IntToStr(GetACP()));
  Note('PROFILE ' + ExpandConstant('{%USERPROFILE}'));
  Note('DLL ' + ExpandConstant('{tmp}\Kelvane.dll'));
  Data := ExpandConstant('{%USERPROFILE}\Данные\inno\');
  NoteCopy('copy', Data + 'src\', Data + 'copy\', 4);
  NoteCopy('rename', Data + 'src\*.txt', Data + 'renamed\*.bak', 0);
  NoteCopy('single', Data + 'src\?.txt', Data + 'single\', 0);
  NoteCopy('exact', Data + 'src\Отчёт.ini', Data + 'exact\Отчёт-копия.ini', 0);
  NoteCopy('move', Data + 'copy\', Data + 'moved\', 5);
  NoteCopy('again', Data + 'src\*.txt', Data + 'renamed\*.bak', 0);
  NoteCode('Иван Петров');
  NoteCode('王小明');
  NoteCode('😀 Émile');
  NoteCode('Jane Example');
  Note('EncodeW refused ' + CodeOf('Иван Петров', 1000000));
  Note('end');
end;

procedure DeinitializeSetup();
begin
  UnloadDLL(ExpandConstant('{tmp}\Kelvane.dll'));
end;
