/* SPDX-License-Identifier: MIT */
/*
 * Reads the version resource of a Windows binary as Explorer's file
 * properties do and checks it against corvasa_version.h: file and product
 * version, description, licence, original file name.
 *
 *   corvasa_version_info FILE      (FILE in the current folder)
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvasa_version.h"

/* Loads the binary's version block once, then compares its fixed binary part and its text entries
   with the expected values. main sends each value through expect, which prints a line and counts
   mismatches here, so one run reports them all instead of stopping at the first. The text that
   string_value returns lies inside the block, so the block is freed only after the last check. */
static int failures;

/* A missing or empty entry gives an empty string, never null, so callers can use strcmp, strlen
   and strstr on it directly. */
static const char *string_value(void *info, const char *name) {
  char path[128];
  void *value = NULL;
  UINT length = 0;
  snprintf(path, sizeof path, "\\StringFileInfo\\040904B0\\%s", name);
  if (!VerQueryValueA(info, path, &value, &length) || !length) return "";
  return (const char *)value;
}

static void expect(int ok, const char *what, const char *value) {
  if (!ok) ++failures;
  printf("%s %-16s %s\n", ok ? "ok  " : "FAIL", what, value);
}

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  DWORD ignored, size = GetFileVersionInfoSizeA(argv[1], &ignored);
  void *info = size ? malloc(size) : NULL;
  VS_FIXEDFILEINFO *fixed = NULL;
  UINT length = 0;
  /* The order matters: fixed is read only after the query has set it and length has shown that the
     whole structure is there. */
  if (!info || !GetFileVersionInfoA(argv[1], 0, size, info) || !VerQueryValueA(info, "\\", (void **)&fixed, &length) ||
      length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD) {
    printf("FAIL %s has no version resource\n", argv[1]);
    return 1;
  }
  char version[64];
  /* MAKELONG takes the low word first. Version 2.5.1 gives 0x00020005 and 0x00010000, which prints
     as 2.5.1.0. */
  const DWORD want_ms = MAKELONG(CORVASA_VERSION_MINOR, CORVASA_VERSION_MAJOR), want_ls = MAKELONG(0, CORVASA_VERSION_PATCH);
  snprintf(version, sizeof version, "%lu.%lu.%lu.%lu", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
           HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
  expect(fixed->dwFileVersionMS == want_ms && fixed->dwFileVersionLS == want_ls, "file version", version);
  expect(fixed->dwProductVersionMS == want_ms && fixed->dwProductVersionLS == want_ls, "product version", version);
  const int is_dll = strstr(argv[1], ".dll") != NULL;
  expect(fixed->dwFileType == (DWORD)(is_dll ? VFT_DLL : VFT_APP), "file type", is_dll ? "DLL" : "application");
  const char *v;
  v = string_value(info, "FileVersion");
  expect(strcmp(v, CORVASA_VERSION_STRING) == 0, "FileVersion", v);
  v = string_value(info, "ProductVersion");
  expect(strcmp(v, CORVASA_VERSION_STRING) == 0, "ProductVersion", v);
  v = string_value(info, "ProductName");
  expect(strcmp(v, "Corvasa") == 0, "ProductName", v);
  v = string_value(info, "OriginalFilename");
  expect(strcmp(v, argv[1]) == 0, "OriginalFilename", v);
  v = string_value(info, "FileDescription");
  expect(strlen(v) > 10, "FileDescription", v);
  v = string_value(info, "LegalCopyright");
  expect(strstr(v, "Corvasa authors") && strstr(v, "MIT License"), "LegalCopyright", v);
  free(info);
  return failures != 0;
}
