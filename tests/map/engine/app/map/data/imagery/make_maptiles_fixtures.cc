// Writes the peer's default map tiles (tools/peer/data/maptiles): a 32 x 32
// JPEG satellite tile and a 32 x 32 PNG heat-map tile.
#include <fstream>
#include <iostream>

#include "tests/map/engine/app/map/data/imagery/tile_images.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_maptiles_fixtures <folder>\n";
    return 2;
  }
  std::string folder = argv[1];
  std::ofstream(folder + "/satellite.jpg", std::ios::binary) << fqtest::JpegTile(32, 32, 96);
  std::ofstream(folder + "/heatmap.png", std::ios::binary) << fqtest::PngTile(32, 32, 0xFF500090);
  return 0;
}
