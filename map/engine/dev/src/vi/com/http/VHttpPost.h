#pragma once

#include <string>

#include "map/engine/dev/src/vi/com/http/VHttpRequestBase.h"

namespace _kestu_vi {

// A POST: a form ("application/x-www-form-urlencoded") when it has no parts,
// otherwise "multipart/form-data" with the fixed boundary.
class CVHttpPost : public CVHttpRequestBase {
 public:
  // One file or byte part.
  struct Part {
    int length = 0;            // bytes of data, or the file's length
    std::string data;          // the bytes of a byte part
    bool isFile = false;
    CVString path;             // file part
    CVString contentType;      // file part
    std::string header;        // laid out by BuildBody
  };

  static const char* const kBoundary;  // 40 characters

  CVHttpPost();
  int GetRequestSize() override;
  int ReadRequestData(unsigned char* out, int offset, int max) override;
  CVHttpRequestBase* Clone() override;
  // Also refuses a multipart body whose field, part or file names hold a
  // double quote, CR or LF (they would break out of the part headers).
  int CheckSendable() override;

  // Sets a field (a form percent-encodes names and values).
  void AddField(const CVString& name, const CVString& value);
  // Adds a file part when the file opens for reading; 1 when added.
  int AddFile(const CVString& name, const CVString& path, const CVString& contentType);
  // Adds a copy of the bytes as a part; 1 when added.
  int AddData(const CVString& name, const unsigned char* bytes, int length);
  void BuildBody();
  int GetBodyLength() const { return m_nBodyLength; }

  int m_nBodyLength = -1;
  CVOrderedMap<CVString> m_fields;
  std::string m_strForm;
  CVOrderedMap<Part> m_parts;

 private:
  void SetMultipartType();
  std::string Trailer() const;

  bool m_bBadName = false;  // set by BuildBody
};

}  // namespace _kestu_vi
