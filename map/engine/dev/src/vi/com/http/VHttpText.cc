/*
 * Converts between engine strings of 16-bit units and code-page-0 bytes, copying plain ASCII
 * directly and calling the converter twice for other text, first to measure and then to fill, with
 * an empty result on failure.
 */
#include "map/engine/dev/src/vi/com/http/VHttpText.h"

#include "map/engine/dev/inc/vi/vos/VCMMap.h"

namespace _kestu_vi {

std::string VHttpBytes(const CVString& s) {
  int len = s.GetLength();
  if (len == 0) return std::string();
  bool ascii = true;
  const unsigned short* u = s.GetBuffer();
  for (int i = 0; i < len && ascii; ++i) ascii = u[i] < 0x80;
  if (ascii) {
    std::string out(static_cast<size_t>(len), '\0');
    for (int i = 0; i < len; ++i) out[static_cast<size_t>(i)] = static_cast<char>(u[i]);
    return out;
  }
  int n = CVCMMap::WideCharToMultiByte(0, u, len, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  n = CVCMMap::WideCharToMultiByte(0, u, len, out.data(), n);
  // Trims to the count really written; a failed second call leaves an empty string.
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

CVString VHttpString(const std::string& bytes) {
  if (bytes.empty()) return CVString();
  bool ascii = true;
  // A zero byte counts as non-ASCII here and sends the text to the converter.
  for (unsigned char c : bytes) ascii = ascii && c < 0x80 && c != 0;
  if (ascii) {
    std::basic_string<unsigned short> units(bytes.begin(), bytes.end());
    return CVString(units.data(), static_cast<int>(units.size()));
  }
  int n = CVCMMap::MultiByteToWideChar(0, bytes.data(), static_cast<int>(bytes.size()), nullptr);
  if (n <= 0) return CVString();
  // One unit more than measured is allocated, but only the n units written enter the result.
  std::basic_string<unsigned short> units(static_cast<size_t>(n) + 1, 0);
  n = CVCMMap::MultiByteToWideChar(0, bytes.data(), static_cast<int>(bytes.size()), units.data(), n + 1);
  if (n <= 0) return CVString();
  return CVString(units.data(), n);
}

}  // namespace _kestu_vi
