// MonoReasons.cs -- runs the FileCopy cases of copy_cases.py through the C# declarations of docs/hosts.md
//
// Arguments: the case file and the directory its paths are relative to ("\" between parts). Prints one line per case
// (see copy_cases.py). The reason comes from Marshal.GetLastWin32Error() on Windows (SetLastError = true)
// and from FileCopyLastError() elsewhere, where the runtime reads errno instead.
using System;
using System.IO;
using System.Runtime.InteropServices;

public static class MonoReasons
{
    const uint StepTotals = 0, StepCopied = 1, Continue = 0, Cancel = 1;

    static int cancelAt, steps, copied;
    static uint first, filesTotal, kibTotal, filesDone, kibDone, kibSum;

    static int Count(uint step, uint sizeKib, uint done, uint total, uint doneKib, uint totalKib)
    {
        if (steps++ == 0) {
            first = step; filesTotal = total; kibTotal = totalKib;
        }
        filesDone = done; kibDone = doneKib;
        if (step == StepCopied) {
            ++copied;
            kibSum += sizeKib;
            return done == cancelAt ? (int)Cancel : (int)Continue;
        }
        return step == StepTotals && cancelAt == 0 ? (int)Cancel : (int)Continue;
    }

    static uint Reason()
    {
        return Environment.OSVersion.Platform == PlatformID.Win32NT ? (uint)Marshal.GetLastWin32Error()
                                                                    : Kelvane.FileCopyLastError();
    }

    public static int Main(string[] args)
    {
        foreach (string line in File.ReadAllLines(args[0])) {
            string[] field = line.Split('|');
            string name = field[0], entry = field[1];
            string source = args[1] + "\\" + field[2], target = args[1] + "\\" + field[3];
            uint flags = uint.Parse(field[4]);
            cancelAt = int.Parse(field[5]);
            steps = copied = 0;
            first = filesTotal = kibTotal = filesDone = kibDone = kibSum = 0;
            Kelvane.Progress heard = (c, step, s, t, size, done, total, doneKib, totalKib) =>
                Count(step, size, done, total, doneKib, totalKib);
            Kelvane.ProgressW heardW = (c, step, s, t, size, done, total, doneKib, totalKib) =>
                Count(step, size, done, total, doneKib, totalKib);
            int result;
            switch (entry) {
            case "FileCopy": result = Kelvane.FileCopy(source, target, flags); break;
            case "FileCopyW": result = Kelvane.FileCopyW(source, target, flags); break;
            case "FileCopyEx": result = Kelvane.FileCopyEx(source, target, flags, heard, IntPtr.Zero); break;
            default: result = Kelvane.FileCopyExW(source, target, flags, heardW, IntPtr.Zero); break;
            }
            uint reason = Reason();
            string said = name + " " + result + " " + reason;
            if (entry.StartsWith("FileCopyEx"))
                said += " " + steps + " " + first + " " + filesTotal + " " + kibTotal + " " + filesDone + " " + kibDone +
                        " " + copied + " " + kibSum;
            Console.WriteLine(said);
            GC.KeepAlive(heard);
            GC.KeepAlive(heardW);
        }
        return 0;
    }
}
