// What the configuration records share: reading and writing ".cfg" texts
// (JSON in code page 0), typed JSON lookups, the stored-digest check of
// style files, resource packs and city packages, and installing a server
// copy ("_svc") in place of its file.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVString;

namespace vdc {

enum ReadResult { kMissing = 0, kDamaged = 1, kNoBuffer = 2, kRead = 3 };

// A file read whole into an engine buffer with one zero byte after it.
struct FileText {
  FileText() = default;
  ~FileText();
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  char* bytes = nullptr;
  uint32_t length = 0;
};

// kMissing when the file cannot be opened; kDamaged (the file deleted) when
// it holds 0 or 1 byte; kNoBuffer when it cannot be read whole.
ReadResult ReadFileText(const CVString& path, FileText& out);
// The tree of the text up to its first zero byte (or its end); null when it
// does not parse. Free with VJsonDelete.
VJsonItem* ParseText(const char* bytes, uint32_t length);
// The same after converting UTF-8 bytes to code page 0.
VJsonItem* ParseUtf8Text(const char* bytes, uint32_t length);

// Typed members: a number (truncated to 32 bits), a string (through code
// page 0), an array or object. False when absent or of another type.
bool JsonInt(const VJsonItem* object, const char* key, int32_t& out);
bool JsonString(const VJsonItem* object, const char* key, CVString& out);
const VJsonItem* JsonArray(const VJsonItem* object, const char* key);
const VJsonItem* JsonObject(const VJsonItem* object, const char* key);

// The text in code page 0, with a zero byte after it when `zero`; creates
// or truncates the file. 1 when written.
int WriteText(const CVString& path, const CVString& text, bool zero);
int WriteBytes(const CVString& path, const void* bytes, uint32_t length);
// "[\r\n" entries joined by ",\r\n", "\r\n" after the last, "]".
CVString JoinList(const CVArray<CVString, CVString&>& entries);
// A JSON string body: quote, backslash and control characters escaped.
CVString JsonEscape(const CVString& text);
// Decimal text of a signed 32-bit number.
CVString Decimal(int32_t n);

// Checks the 32 lowercase hexadecimal digest characters stored at
// `digestAt` against the MD5 of the bytes from `spanStart` to the end
// (spans over 1 MiB of a sampled file as three 204800-byte samples: at the
// span's start, at half the file length and at its end). 1 when equal.
int CheckStoredDigest(const CVString& path, uint32_t digestAt, uint32_t spanStart, bool sampled);
// The digest text (32 characters and a zero) over an open span; 0 when a
// read is short or no buffer can be had.
int DigestSpan(const CVString& path, uint32_t spanStart, bool sampled, char out[33]);

// Puts folder + name + "_svc" in place of folder + name. 1 on success.
int InstallServerCopy(const CVString& folder, const char* name);
int InstallServerCopy(const CVString& folder, const CVString& name);

// Package names become file names: only [A-Za-z0-9_]+ is taken.
bool IsSafePackageName(const CVString& name);

}  // namespace vdc
}  // namespace _kestu_framework
