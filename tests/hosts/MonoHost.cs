// MonoHost.cs -- calls the C# declarations of docs/hosts.md and prints what each call gave, one line each
//
// Compiled with the page's C# block (the Kelvane class) or, with -define:POWERSHELL, with the C#
// text of its PowerShell block as Add-Type wraps it (Kelvane.Native). Arguments: the source and
// target of a FileCopy, then those of a FileCopyW; further arguments are texts for EncodeW.
using System;
using System.Text;
#if POWERSHELL
using K = Kelvane.Native;
using Time = Kelvane.Native.SYSTEMTIME;
#else
using K = Kelvane;
using Time = SYSTEMTIME;
#endif

public static class MonoHost
{
    static void Say(string what, int result, StringBuilder output)
    {
        Console.WriteLine(what + " " + result + " [" + output.ToString() + "]");
    }

    public static int Main(string[] args)
    {
        var code = new StringBuilder(16 + 1);
        Say("Encode", K.Encode(code, "Jane Example", 16, 1234, 5678), code);
        var longCode = new StringBuilder(2000 + 1);
        Say("Encode-2000", K.Encode(longCode, "Jane Example", 2000, 999999, 999999), longCode);
        var refused = new StringBuilder(16 + 1);
        Say("Encode-refused", K.Encode(refused, "Jane Example", 16, 1000000, 5678), refused);
        Say("Encode-largest-key", K.Encode(refused, "Jane Example", 16, uint.MaxValue, 5678), refused);
#if !POWERSHELL
        var latin = new StringBuilder(16 + 1);
        byte[] text = Encoding.GetEncoding(1252).GetBytes("M\u00fcller\0");
        Say("Encode-cp1252", K.Encode(latin, text, 16, 1234, 5678), latin);
#endif

        var friday = new Time { Year = 2026, Month = 12, DayOfWeek = 5, Day = 18,
                                Hour = 11, Minute = 21, Second = 35, Milliseconds = 250 };
        var stamp = new StringBuilder(33);
        Say("EncodeDateTimeStr", K.EncodeDateTimeStr(stamp, 1234, 5678, ref friday), stamp);
        var now = new StringBuilder(33);
        Say("EncodeDateTimeStr-now", K.EncodeDateTimeStr(now, 1234, 5678, IntPtr.Zero), now);
        var stampRefused = new StringBuilder(33);
        Say("EncodeDateTimeStr-refused", K.EncodeDateTimeStr(stampRefused, 1, 1000000, ref friday), stampRefused);

        var clsid = new StringBuilder(39);
        Say("WriteCLSID", K.WriteCLSID(clsid, 0xFFFFFFFF, 0x00020906, 0xC0000000, 0x46), clsid);

        var wide = new StringBuilder(16 + 1);
        Say("EncodeW", K.EncodeW(wide, "Jane Example", 16, 1234, 5678), wide);
        var wideLong = new StringBuilder(2000 + 1);
        Say("EncodeW-2000", K.EncodeW(wideLong, "Jane Example", 2000, 999999, 999999), wideLong);
        var wideRefused = new StringBuilder(16 + 1);
        Say("EncodeW-refused", K.EncodeW(wideRefused, "Jane Example", 16, 1000000, 5678), wideRefused);
        for (int i = 4; i < args.Length; ++i) {
            var named = new StringBuilder(16 + 1);
            Say("EncodeW-" + (i - 4), K.EncodeW(named, args[i], 16, 1234, 5678), named);
        }

        if (args.Length >= 4) {
            Console.WriteLine("FileCopy " + K.FileCopy(args[0], args[1], 4));
            Console.WriteLine("FileCopyW " + K.FileCopyW(args[2], args[3], 4));
        }
        return 0;
    }
}
