// Gzip decoding of a body that is entirely in memory (RFC 1952 members,
// concatenated members one after the other; bytes that are not gzip pass
// through unchanged).
#pragma once

// Decodes `length` bytes at `data` into a new buffer (*out, free it with
// CVMem::Deallocate; one zero byte follows the data) of *outLength bytes.
// Returns 1 on success. Returns 0, with *out null and *outLength 0, for a
// null or empty input, null out-parameters, a zlib start-up failure, a
// damaged stream (bad header, bad data, truncated member, CRC or length
// mismatch), an output that would pass the answer cap
// (MAP_HTTP_MAX_ANSWER_BYTES, default 64 MiB) or no memory. Thread-safe.
int GZipDecompress(const unsigned char* data, unsigned length, unsigned char** out, unsigned* outLength);

// The same with an explicit output cap in bytes.
int GZipDecompressLimited(const unsigned char* data, unsigned length, unsigned char** out, unsigned* outLength,
                          unsigned maxOut);

// The answer cap in bytes: the setting MAP_HTTP_MAX_ANSWER_BYTES, 64 MiB when
// unset or not a positive number (at most 0x7FFFFFFF).
unsigned VHttpMaxAnswerBytes();
