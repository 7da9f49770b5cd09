/* Configuration of the official CPython 3.12 for Windows x64, for building extension modules
   against it from any compiler (clang for x86_64-windows-gnu, or MSVC). Only the facts the
   public headers read: the platform, the sizes of the C types, how the interpreter's DLL is
   linked, the thread model. The rest of the headers are the same on every platform. */
#ifndef Py_CONFIG_H
#define Py_CONFIG_H

#if !defined(_WIN64) || !(defined(_M_X64) || defined(__x86_64__))
#error "this pyconfig.h describes CPython for Windows x64 only"
#endif

/* The platform. */
#define MS_WIN32 1
#define MS_WIN64 1
#define MS_WINDOWS 1
#define MS_WINDOWS_DESKTOP 1
#define NT_THREADS 1
#define WITH_THREAD 1
#ifndef WIN32
#define WIN32 1
#endif

/* The interpreter lives in python312.dll: its API is imported, module init functions exported. */
#define MS_COREDLL 1
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL 1

/* LLP64: long stays 4 bytes, pointers and sizes are 8; wchar_t is UTF-16. */
#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_VOID_P 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_TIME_T 8
#define SIZEOF_OFF_T 4
#define SIZEOF_FPOS_T 8
#define SIZEOF_FLOAT 4
#define SIZEOF_DOUBLE 8
#define SIZEOF_WCHAR_T 2
#define SIZEOF_PID_T SIZEOF_INT
#define SIZEOF_HKEY 8
#define SIZEOF__BOOL 1
#define ALIGNOF_SIZE_T 8
#define ALIGNOF_MAX_ALIGN_T 8
#define HAVE_LONG_LONG 1
#define HAVE_LARGEFILE_SUPPORT 1

/* Py_ssize_t is the signed twin of size_t (there is no ssize_t in the Windows C library). */
#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif
typedef long long Py_ssize_t;
typedef char kelvane_pyconfig_check_ssize_t[(sizeof(Py_ssize_t) == sizeof(void *)) ? 1 : -1];
#define HAVE_PY_SSIZE_T 1
#define PY_SSIZE_T_MAX INT64_MAX

/* A compiler whose type sizes differ from the interpreter's would build a broken module. */
typedef char kelvane_pyconfig_check_long[(sizeof(long) == SIZEOF_LONG) ? 1 : -1];
typedef char kelvane_pyconfig_check_wchar_t[(sizeof(wchar_t) == SIZEOF_WCHAR_T) ? 1 : -1];

/* The C library's headers. */
#define HAVE_STDDEF_H 1
#define HAVE_WCHAR_H 1
#define HAVE_USABLE_WCHAR_T 1
#define HAVE_SYS_STAT_H 1

/* The interpreter's own build options that its headers read. */
#define WITH_DOC_STRINGS 1
#define WITH_PYMALLOC 1
#define PY_SUPPORT_TIER 1

#endif /* Py_CONFIG_H */
