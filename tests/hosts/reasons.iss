; reasons.iss -- runs the FileCopy cases of copy_cases.py in a silent setup: the last-error value by DLLGetLastError, the steps by CreateCallback
; Build:  ISCC.exe /Q reasons.iss   (dist\win32\Kelvane.dll beside the script)
; Run:    reasons-setup.exe /VERYSILENT /SUPPRESSMSGBOXES   (reads cases.txt beside it, writes results.txt)
[Setup]
AppName=Kelvane reasons
AppVersion=1.0
DefaultDirName={src}\installed
OutputDir=.
OutputBaseFilename=reasons-setup
Uninstallable=no
PrivilegesRequired=lowest
CreateAppDir=no

[Files]
Source: "dist\win32\Kelvane.dll"; Flags: dontcopy

[Code]
const
  FILECOPY_STEP_TOTALS = 0;
  FILECOPY_STEP_COPIED = 1;
  FILECOPY_CONTINUE = 0;
  FILECOPY_CANCEL = 1;

function KvFileCopy(Source, Target: AnsiString; Flags: Cardinal): Integer;
external 'FileCopy@files:Kelvane.dll stdcall setuponly';
function KvFileCopyW(Source, Target: String; Flags: Cardinal): Integer;
external 'FileCopyW@files:Kelvane.dll stdcall setuponly';
function KvFileCopyEx(Source, Target: AnsiString; Flags: Cardinal; Progress, Context: Longword): Integer;
external 'FileCopyEx@files:Kelvane.dll stdcall setuponly';
function KvFileCopyExW(Source, Target: String; Flags: Cardinal; Progress, Context: Longword): Integer;
external 'FileCopyExW@files:Kelvane.dll stdcall setuponly';

var
  CancelAt, Steps, First, FilesTotal, KiBTotal, FilesDone, KiBDone, Copied, KiBSum: Integer;

{ Every argument is 32 bits wide: the texts come as addresses, unread here. }
function CountStep(Context, Step, Source, Target, SizeKiB, Done, Total, DoneKiB, TotalKiB: Longword): Integer;
begin
  if Steps = 0 then begin
    First := Step; FilesTotal := Total; KiBTotal := TotalKiB;
  end;
  Steps := Steps + 1;
  FilesDone := Done; KiBDone := DoneKiB;
  Result := FILECOPY_CONTINUE;
  if Step = FILECOPY_STEP_COPIED then begin
    Copied := Copied + 1;
    KiBSum := KiBSum + SizeKiB;
    if Done = CancelAt then Result := FILECOPY_CANCEL;
  end else if (Step = FILECOPY_STEP_TOTALS) and (CancelAt = 0) then
    Result := FILECOPY_CANCEL;
end;

{ The next field of Line, up to '|'; Line keeps the rest. }
function NextField(var Line: String): String;
var
  At: Integer;
begin
  At := Pos('|', Line);
  if At = 0 then At := Length(Line) + 1;
  Result := Copy(Line, 1, At - 1);
  Delete(Line, 1, At);
end;

function RunCase(Line: String): String;
var
  Name, Entry, Source, Target: String;
  Flags: Cardinal;
  Outcome: Integer;
begin
  Name := NextField(Line);
  Entry := NextField(Line);
  Source := ExpandConstant('{src}\') + NextField(Line);
  Target := ExpandConstant('{src}\') + NextField(Line);
  Flags := StrToInt(NextField(Line));
  CancelAt := StrToInt(NextField(Line));
  Steps := 0; Copied := 0; KiBSum := 0; FilesDone := 0; KiBDone := 0;
  First := -1; FilesTotal := -1; KiBTotal := -1;
  if Entry = 'FileCopy' then Outcome := KvFileCopy(Source, Target, Flags)
  else if Entry = 'FileCopyW' then Outcome := KvFileCopyW(Source, Target, Flags)
  else if Entry = 'FileCopyEx' then Outcome := KvFileCopyEx(Source, Target, Flags, CreateCallback(@CountStep), 0)
  else Outcome := KvFileCopyExW(Source, Target, Flags, CreateCallback(@CountStep), 0);
  { Read at once: the next external call sets it anew. }
  Result := Name + ' ' + IntToStr(Outcome) + ' ' + IntToStr(DLLGetLastError());
  if Pos('FileCopyEx', Entry) = 1 then
    Result := Result + ' ' + IntToStr(Steps) + ' ' + IntToStr(First) + ' ' + IntToStr(FilesTotal) + ' ' +
      IntToStr(KiBTotal) + ' ' + IntToStr(FilesDone) + ' ' + IntToStr(KiBDone) + ' ' + IntToStr(Copied) + ' ' +
      IntToStr(KiBSum);
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  Cases: TArrayOfString;
  Results: TArrayOfString;
  Index: Integer;
begin
  if CurStep <> ssPostInstall then Exit;
  if not LoadStringsFromFile(ExpandConstant('{src}\cases.txt'), Cases) then Exit;
  SetArrayLength(Results, GetArrayLength(Cases) + 1);
  for Index := 0 to GetArrayLength(Cases) - 1 do
    Results[Index] := RunCase(Cases[Index]);
  Results[GetArrayLength(Cases)] := 'end';
  SaveStringsToFile(ExpandConstant('{src}\results.txt'), Results, False);
end;

procedure DeinitializeSetup();
begin
  UnloadDLL(ExpandConstant('{tmp}\Kelvane.dll'));
end;
