// Label texts for the map layers: a UTF-16 label (a backslash starts a new
// line) drawn in the label font ("STHeitiSC-Medium") with its fill, halo and
// background colours (red in the lowest byte) into a power-of-two RGBA
// texture, and the widths of every prefix of a label. Run on the thread that
// draws the map (its GL context current). Also the free space of the volume
// that holds the sandbox.
#pragma once

#include <cstdint>

namespace kmk {

// 0 with nothing written for a null or empty text; otherwise the texture id
// (0 when no bitmap could be made or GL refused the texture).
uint32_t CreateTextBitmap(uint32_t* textureId, const unsigned short* text, uint32_t fontSize, uint32_t fontSize2,
                          uint32_t* width, uint32_t* height, uint32_t* textureWidth, uint32_t* textureHeight,
                          uint32_t textColor, uint32_t haloColor, uint32_t backgroundColor, uint32_t haloWidth);
// The texture id written, or 0xFFFFFFFF when no bitmap context could be made
// (the sizes are written then).
uint32_t DrawTextToBitmap(uint32_t* textureId, const unsigned short* text, uint32_t fontSize, uint32_t fontSize2,
                          uint32_t* width, uint32_t* height, uint32_t* textureWidth, uint32_t* textureHeight,
                          uint32_t textColor, uint32_t haloColor, uint32_t backgroundColor, uint32_t haloWidth);
// widths[i - 1] = width in points of the first i units (one line); 1, or 0
// for a null text or output.
int MeasureTextSize(const unsigned short* text, uint32_t fontSize, uint16_t* widths);

// The RGBA pixels DrawTextToBitmap uploads, for checks: textureWidth x
// textureHeight x 4 bytes, premultiplied alpha last; empty on failure.
bool RenderTextPixels(const unsigned short* text, uint32_t fontSize, uint32_t textColor, uint32_t haloColor,
                      uint32_t backgroundColor, uint32_t haloWidth, uint32_t* width, uint32_t* height,
                      uint32_t* textureWidth, uint32_t* textureHeight, unsigned char** pixels);

// Makes the layers draw their label texts here.
void InstallTextBridge();

}  // namespace kmk

// UIDevice(Helper)
class UIDevice_Helper {
 public:
  // Block size times free blocks of the file system holding the sandbox; -1
  // when it cannot be queried.
  static int64_t availableDiskSpace();
};
