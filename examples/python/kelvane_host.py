"""kelvane_host.py -- Kelvane's exports declared for Python's ctypes, with small wrappers.

On Windows the DLL is loaded with ctypes.WinDLL (the standard calling
convention): 32-bit Python takes dist/win32/Kelvane.dll, 64-bit Python
dist/win64/Kelvane.dll. Elsewhere libkelvane.so is loaded with ctypes.CDLL.
The wide entries take str texts, passed as arrays of UTF-16 units on every
system; the 8-bit entries take bytes in the ANSI code page.
"""
import ctypes
import sys

FILECOPY_MOVE, FILECOPY_OVERWRITE, FILECOPY_RECURSE = 1, 2, 4
FILECOPY_SKIP_EXISTING, FILECOPY_IF_NEWER, FILECOPY_ALL_OR_NOTHING = 8, 16, 32


class SYSTEMTIME(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint16) for name in
                ("wYear", "wMonth", "wDayOfWeek", "wDay", "wHour", "wMinute", "wSecond", "wMilliseconds")]


def load(path):
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    # use_last_error: ctypes keeps the thread's last-error value of each call apart from the
    # interpreter's own system calls, so FileCopyLastError still reads the value FileCopy left.
    kelvane = loader(path, use_last_error=True)
    u32, text = ctypes.c_uint32, ctypes.c_char_p
    # UTF-16 units: wchar_t is 32 bits wide on Linux, so c_wchar_p would not do there.
    wide = ctypes.POINTER(ctypes.c_uint16)
    kelvane.FileCopyW.argtypes = [wide, wide, u32]
    kelvane.EncodeW.argtypes = [wide, wide, u32, u32, u32]
    kelvane.FileCopy.argtypes = [text, text, u32]
    kelvane.Encode.argtypes = [text, text, u32, u32, u32]
    kelvane.EncodeDateTimeStr.argtypes = [text, u32, u32, ctypes.POINTER(SYSTEMTIME)]
    kelvane.WriteCLSID.argtypes = [text, u32, u32, u32, u32]
    kelvane.FileCopyLastError.argtypes = []
    kelvane.FileCopyLastError.restype = u32
    for export in (kelvane.FileCopyW, kelvane.EncodeW, kelvane.FileCopy, kelvane.Encode, kelvane.EncodeDateTimeStr,
                   kelvane.WriteCLSID):
        export.restype = ctypes.c_int32
    return kelvane


def utf16(text):
    """A str as a NUL-terminated array of UTF-16 units, as the wide entries take it on every system."""
    units = text.encode("utf-16-le")
    return (ctypes.c_uint16 * (len(units) // 2 + 1)).from_buffer_copy(units + b"\0\0")


def encode_wide(kelvane, text, length, first_key, second_key):
    """EncodeW's keyed code of `length` characters (the same on every code page), or "" when refused."""
    output = (ctypes.c_uint16 * (length + 1))()
    written = kelvane.EncodeW(output, utf16(text), length, first_key, second_key)
    return bytes(output)[:2 * written].decode("utf-16-le")


def file_copy_wide(kelvane, source, target, flags=0):
    """FileCopyW: names of every script carried whole. True when the copy ran to its end."""
    return kelvane.FileCopyW(utf16(source), utf16(target), flags) == 1


def file_copy_error(kelvane):
    """Why this thread's last FileCopy call returned 0, as a Windows code: 80 ERROR_FILE_EXISTS,
    3 ERROR_PATH_NOT_FOUND, 5 ERROR_ACCESS_DENIED ...; 0 (ERROR_SUCCESS) after a 1."""
    return kelvane.FileCopyLastError()


def encode(kelvane, text, length, first_key, second_key):
    """Encode's keyed code of `length` characters, or b"" when refused: for the codes already issued."""
    output = ctypes.create_string_buffer(length + 1)
    written = kelvane.Encode(output, text, length, first_key, second_key)
    return output.value[:written]


def encode_time(kelvane, first_key, second_key, time=None):
    """The 32-digit code of a SYSTEMTIME (the current UTC time when None), or b""."""
    output = ctypes.create_string_buffer(33)
    written = kelvane.EncodeDateTimeStr(output, first_key, second_key, None if time is None else ctypes.byref(time))
    return output.value[:written]


def write_clsid(kelvane, first, second, third, fourth):
    output = ctypes.create_string_buffer(39)
    written = kelvane.WriteCLSID(output, first, second, third, fourth)
    return output.value[:written]


def file_copy(kelvane, source, target, flags=0):
    """True when the copy ran to its end; False leaves the files handled so far where they were put."""
    return kelvane.FileCopy(source, target, flags) == 1


if __name__ == "__main__":
    kelvane = load(sys.argv[1])  # for example r"C:\Setup\Kelvane.dll" in a 32-bit Python
    print(encode_wide(kelvane, "Jane Example", 16, 1234, 5678))
