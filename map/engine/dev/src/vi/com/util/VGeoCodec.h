// Text codes of engine geometries and points, and Base64 of byte strings.
//
// Digits are the Base64 alphabet ("A".."Z", "a".."z", "0".."9", "+", "/"),
// least significant first. An absolute point code is "=" and six digits of x
// then six of y (13 characters); a relative code is four digits of the x step
// then four of the y step, a negative step written as 0x800000 plus its size.
// A geometry text is the type character ("." points, "-" polyline, "*"
// polygon) followed, per part, by the part's point codes and ";". Every
// function is pure and thread-safe.
#pragma once

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VPointRect.h"

namespace _kestu_vi {
class CComplexPt;
}

// 1 for ".", 2 for "-", 3 for "*" as the first character; 0 otherwise or null.
int GeoCodeKind(const char* text);
// The same for one character.
int GeoCodeKind(char c);

// Appends the 13-character absolute code of (x, y) to out; returns out.
_kestu_vi::CVString& EncodePointCode(int x, int y, _kestu_vi::CVString& out);

// Adds the relative code at text (8 characters) to *point: 0; -1 when shorter
// than 8 characters or an argument is null; -2 for a character outside the
// alphabet (the point is then unchanged).
int DecodePointCode(const char* text, _kestu_vi::_VPoint* point);

// Sets *point from the absolute code at text (its first character, "=", is
// skipped): 0; -1 when shorter than 13 characters or an argument is null; -2
// for a character outside the alphabet (the point is then unchanged).
int DecodePointCodeLong(const char* text, _kestu_vi::_VPoint* point);

// Writes the geometry text of every part: the length written; -1 no
// geometry (or no memory), -2 no output, -3 a type outside 1..3. A point
// whose step from its predecessor is 0x800000 or more in either coordinate
// is written absolute. Steps are computed in 64 bits.
int FormatGeoString(const _kestu_vi::CComplexPt* geometry, _kestu_vi::CVString* out);
inline int EncodeGeoString(const _kestu_vi::CComplexPt* geometry, _kestu_vi::CVString* out) {
  return FormatGeoString(geometry, out);
}

// Reads a geometry text into parts of the geometry: 1 when the whole text was
// read, 0 when its type character does not match the geometry's type or a
// code is cut short or bad, -1 for a text shorter than 2 characters or no
// geometry. Points after the last ";" are dropped; parts added before a
// failure stay.
int ParseComplexGeoString(const char* text, _kestu_vi::CComplexPt* geometry);

// Standard Base64 with "=" padding of `length` bytes and a terminating zero;
// `out` must hold 4 characters per started 3 bytes plus one. Nothing when
// either pointer is null. Answers the characters written (no terminator).
int Base64Encode(char* out, const unsigned char* bytes, int length);
// The same for a zero-terminated byte string.
int Base64Encode(char* out, const char* text);
