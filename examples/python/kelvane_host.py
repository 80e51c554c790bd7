"""kelvane_host.py -- Kelvane's exports declared for Python's ctypes, with small wrappers.

On Windows the DLL is loaded with ctypes.WinDLL (the standard calling
convention): 32-bit Python takes dist/win32/Kelvane.dll, 64-bit Python
dist/win64/Kelvane.dll. Elsewhere libkelvane.so is loaded with ctypes.CDLL.
Texts go in and come out as bytes in the ANSI code page.
"""
import ctypes
import sys

FILECOPY_MOVE, FILECOPY_OVERWRITE, FILECOPY_RECURSE = 1, 2, 4


class SYSTEMTIME(ctypes.Structure):
    _fields_ = [(name, ctypes.c_uint16) for name in
                ("wYear", "wMonth", "wDayOfWeek", "wDay", "wHour", "wMinute", "wSecond", "wMilliseconds")]


def load(path):
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    kelvane = loader(path)
    u32, text = ctypes.c_uint32, ctypes.c_char_p
    kelvane.FileCopy.argtypes = [text, text, u32]
    kelvane.Encode.argtypes = [text, text, u32, u32, u32]
    kelvane.EncodeDateTimeStr.argtypes = [text, u32, u32, ctypes.POINTER(SYSTEMTIME)]
    kelvane.WriteCLSID.argtypes = [text, u32, u32, u32, u32]
    for export in (kelvane.FileCopy, kelvane.Encode, kelvane.EncodeDateTimeStr, kelvane.WriteCLSID):
        export.restype = ctypes.c_int32
    return kelvane


def encode(kelvane, text, length, first_key, second_key):
    """The keyed code of `length` characters, or b"" when Encode refuses the arguments."""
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
    print(encode(kelvane, b"Jane Example", 16, 1234, 5678).decode("ascii"))
