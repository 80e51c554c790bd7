; kelvane-demo.iss -- a small Inno Setup installer that calls Kelvane.dll from its [Code] section
;
; Build:  ISCC.exe /Q kelvane-demo.iss   (makes kelvane-demo.exe from ..\dist\win32\Kelvane.dll;
;         /DKELVANE_DLL=C:\path\to\Kelvane.dll takes another)
; Run:    kelvane-demo.exe /VERYSILENT /SUPPRESSMSGBOXES   (writes kelvane-demo.txt beside the installer)
;
; The DLL goes into Setup as a [Files] entry marked dontcopy; the "files:" prefix
; of each external declaration extracts it into {tmp} on the first call. The
; wide entries FileCopyW and EncodeW take String texts (UTF-16), which carry
; names of every script; the outputs of the others are AnsiString. An output is
; a buffer made with SetLength and cut after the call to the length the export
; returned. Inno Setup has a FileCopy of its own, so the exports are declared
; under the prefix Kv.

#ifndef KELVANE_DLL
  #define KELVANE_DLL "..\dist\win32\Kelvane.dll"
#endif

[Setup]
AppName=Kelvane demo
AppVersion=1.0
DefaultDirName={src}\installed
CreateAppDir=no
OutputDir=.
OutputBaseFilename=kelvane-demo
Uninstallable=no
PrivilegesRequired=lowest

[Files]
Source: "{#KELVANE_DLL}"; DestName: "Kelvane.dll"; Flags: dontcopy
Source: "payload\*"; DestDir: "{tmp}\payload"; Flags: recursesubdirs createallsubdirs

[Code]
type
  TSystemTime = record
    Year, Month, DayOfWeek, Day, Hour, Minute, Second, Milliseconds: Word;
  end;

function KvFileCopyW(Source, Target: String; Flags: Cardinal): Integer;
external 'FileCopyW@files:Kelvane.dll stdcall setuponly';
function KvEncodeW(Output, Text: String; Length, FirstKey, SecondKey: Cardinal): Integer;
external 'EncodeW@files:Kelvane.dll stdcall setuponly';
function KvEncodeDateTimeStr(Output: AnsiString; FirstKey, SecondKey: Cardinal; var Time: TSystemTime): Integer;
external 'EncodeDateTimeStr@files:Kelvane.dll stdcall setuponly';
function KvEncodeNow(Output: AnsiString; FirstKey, SecondKey: Cardinal; NoTime: Longint): Integer;
external 'EncodeDateTimeStr@files:Kelvane.dll stdcall setuponly';
function KvWriteCLSID(Output: AnsiString; First, Second, Third, Fourth: Cardinal): Integer;
external 'WriteCLSID@files:Kelvane.dll stdcall setuponly';
procedure KvVersionMarker();
external '____Version_1_0____@files:Kelvane.dll stdcall setuponly';
procedure KvLibraryMarker();
external '____Kelvane_Setup_Library____@files:Kelvane.dll stdcall setuponly';

procedure Note(Line: String);
begin
  SaveStringToFile(ExpandConstant('{src}\kelvane-demo.txt'), Line + #13#10, True);
end;

procedure NoteClassId(First, Second, Third, Fourth: Cardinal);
var
  Text: AnsiString;
  Written: Integer;
begin
  SetLength(Text, 39);                               { 38 characters and the NUL }
  Written := KvWriteCLSID(Text, First, Second, Third, Fourth);
  SetLength(Text, Written);
  Note('WriteCLSID ' + IntToStr(Written) + ' ' + Text);
end;

procedure NoteCode(Text: String; FirstKey, SecondKey: Cardinal);
var
  Code: String;
  Written: Integer;
begin
  SetLength(Code, 17);                               { 16 characters and the NUL }
  Written := KvEncodeW(Code, Text, 16, FirstKey, SecondKey);
  SetLength(Code, Written);                          { 0, and an empty code, when refused }
  if Written = 0 then Code := '[]';
  Note('Encode 16 ' + IntToStr(FirstKey) + ' ' + IntToStr(SecondKey) + ' ' + Text + ' ' + IntToStr(Written) + ' ' + Code);
end;

procedure NoteCopy(What, Source, Target: String; Flags: Cardinal);
begin
  Note('FileCopy ' + What + ': ' + IntToStr(KvFileCopyW(Source, Target, Flags)));
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  Given: TSystemTime;
  Code: AnsiString;
  App: String;
begin
  if CurStep <> ssPostInstall then Exit;
  DeleteFile(ExpandConstant('{src}\kelvane-demo.txt'));

  { Class identifiers: four 32-bit numbers in, 38 characters out. }
  NoteClassId($00020906, 0, $C0000000, $46);
  NoteClassId(1, 2, 3, 4);

  { Keyed codes: a text and two keys (each below 1,000,000) in; a key of 1,000,000 is refused.
    EncodeW's code of an ASCII text is Encode's. }
  NoteCode('Kelvane', 123456, 654321);
  NoteCode('user@example.org', 999999, 999999);
  NoteCode('Kelvane', 1000000, 1);

  { A timestamp code of a given SYSTEMTIME, a record of eight Word fields passed by reference. }
  Given.Year := 2026; Given.Month := 12; Given.DayOfWeek := 5; Given.Day := 18;
  Given.Hour := 11; Given.Minute := 20; Given.Second := 33; Given.Milliseconds := 457;
  SetLength(Code, 33);
  SetLength(Code, KvEncodeDateTimeStr(Code, 123456, 654321, Given));
  Note('EncodeDateTimeStr 123456 654321 2026-12-18T11:20:33.457 ' + IntToStr(Length(Code)) + ' ' + Code);
  { A null time stands for the current UTC time. }
  SetLength(Code, 33);
  SetLength(Code, KvEncodeNow(Code, 123456, 654321, 0));
  Note('EncodeDateTimeStr 123456 654321 now ' + IntToStr(Length(Code)) + ' ' + Code);

  { Files: lay down a small tree from the payload that Setup extracted into the temporary folder. }
  App := ExpandConstant('{src}\installed');
  CreateDir(App);
  { A recursive copy (FILECOPY_RECURSE = 4): a source ending in "\" takes every file,
    a target ending in "\" keeps every name; the directory structure comes along. }
  NoteCopy('payload to staging, recursive copy', ExpandConstant('{tmp}\payload\'), App + '\staging\', 4);
  { A recursive move (FILECOPY_MOVE + FILECOPY_RECURSE = 5) of a whole directory: one rename. }
  NoteCopy('staging to app, recursive move', App + '\staging\', App + '\app\', 5);
  { A rename by pattern: every .ini, copied into backup with the extension .bak. }
  NoteCopy('*.ini to backup\*.bak', App + '\app\*.ini', App + '\backup\*.bak', 0);
  { The same again fails: the target exists and FILECOPY_OVERWRITE (2) is not given. }
  NoteCopy('*.ini to backup\*.bak again', App + '\app\*.ini', App + '\backup\*.bak', 0);

  { The marker exports take nothing and return nothing; a missing one raises an exception. }
  try
    KvVersionMarker();
  except
    Note('marker ____Version_1_0____ not found');
  end;
  try
    KvLibraryMarker();
  except
    Note('marker ____Kelvane_Setup_Library____ not found');
  end;

  NoteClassId($FFFFFFFF, $FFFFFFFF, $FFFFFFFF, $FFFFFFFF);
end;

procedure DeinitializeSetup();
begin
  { Releases the DLL, so that Setup can remove its temporary folder when it ends. }
  UnloadDLL(ExpandConstant('{tmp}\Kelvane.dll'));
end;
