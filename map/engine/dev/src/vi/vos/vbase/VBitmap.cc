#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "map/engine/dev/inc/vi/vos/VMem.h"

using _kestu_vi::CVMem;

namespace {

constexpr size_t kPngChunkMax = 8u << 20;

void* Alloc(uint64_t bytes) {
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return nullptr;
  return CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__);
}

bool SizeAllowed(uint64_t width, uint64_t height) {
  return width >= 1 && height >= 1 && width <= static_cast<uint64_t>(kVImageMaxSide) &&
         height <= static_cast<uint64_t>(kVImageMaxSide) && width * height <= static_cast<uint64_t>(kVImageMaxPixels);
}

// ---- PNG ----

struct PngSource {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->size - src->pos) png_error(png, "read beyond the data");
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// Buffers of one decoding; they belong to the caller of the setjmp function
// so that they stay valid after a libpng error.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngSource source = {nullptr, 0, 0};
  unsigned char* image = nullptr;  // rowBytes x height
  png_bytep* rows = nullptr;
  uint32_t* pixels = nullptr;
  unsigned char* alpha = nullptr;
  unsigned char* out = nullptr;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int channels = 0;
  size_t rowBytes = 0;
};

bool PngBegin(PngJob* job, const unsigned char* data, unsigned int size) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  if (!job->png) return false;
  job->info = png_create_info_struct(job->png);
  if (!job->info) return false;
  job->source = {data, size, 0};
  return true;
}

void PngEnd(PngJob* job) {
  if (job->png) png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
  CVMem::Deallocate(job->image);
  CVMem::Deallocate(job->rows);
  CVMem::Deallocate(job->pixels);
  CVMem::Deallocate(job->alpha);
  CVMem::Deallocate(job->out);
}

// Reads the header and sets the limits; false when the image is refused.
bool PngReadHeader(PngJob* job) {
  png_set_read_fn(job->png, &job->source, PngRead);
  png_set_user_limits(job->png, kVImageMaxSide, kVImageMaxSide);
  png_set_chunk_malloc_max(job->png, kPngChunkMax);
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
  png_read_info(job->png, job->info);
  int interlace = 0;
  png_get_IHDR(job->png, job->info, &job->width, &job->height, &job->bitDepth, &job->colorType, &interlace, nullptr,
               nullptr);
  return SizeAllowed(job->width, job->height);
}

// Reads every row (all passes of an interlaced image) into job->image.
bool PngReadRows(PngJob* job) {
  png_read_update_info(job->png, job->info);
  job->rowBytes = png_get_rowbytes(job->png, job->info);
  job->channels = png_get_channels(job->png, job->info);
  job->image = static_cast<unsigned char*>(Alloc(static_cast<uint64_t>(job->rowBytes) * job->height));
  job->rows = static_cast<png_bytep*>(Alloc(sizeof(png_bytep) * static_cast<uint64_t>(job->height)));
  if (!job->image || !job->rows) return false;
  for (png_uint_32 y = 0; y < job->height; ++y) job->rows[y] = job->image + job->rowBytes * y;
  png_read_image(job->png, job->rows);
  return true;
}

unsigned char ScaleGrey(unsigned int level, int depth) {
  return static_cast<unsigned char>(level * 255u / ((1u << depth) - 1u));
}

uint32_t Rgb(unsigned int r, unsigned int g, unsigned int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// Turns job->image into 32-bit pixels (and an alpha plane); false for an
// unsupported layout.
bool PngToPixels(PngJob* job) {
  const png_uint_32 w = job->width, h = job->height;
  const int depth = job->bitDepth, type = job->colorType;
  // An alpha plane for 32 bits a pixel: RGB with alpha, and grey with alpha
  // of 16 bits each (read as its high bytes). Grey with 8-bit alpha (16
  // bits a pixel) keeps no alpha.
  bool hasAlpha = depth == 8 ? type == PNG_COLOR_TYPE_RGB_ALPHA : type == PNG_COLOR_TYPE_GRAY_ALPHA;
  if ((type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA) && depth != 8) return false;
  job->pixels = static_cast<uint32_t*>(Alloc(4ull * w * h));
  if (!job->pixels) return false;
  if (hasAlpha) {
    job->alpha = static_cast<unsigned char*>(Alloc(static_cast<uint64_t>(w) * h));
    if (!job->alpha) return false;
  }
  png_colorp palette = nullptr;
  int paletteSize = 0;
  if (type == PNG_COLOR_TYPE_PALETTE && !png_get_PLTE(job->png, job->info, &palette, &paletteSize)) return false;
  for (png_uint_32 y = 0; y < h; ++y) {
    const unsigned char* row = job->rows[y];
    uint32_t* dst = job->pixels + static_cast<size_t>(w) * y;
    unsigned char* a = hasAlpha ? job->alpha + static_cast<size_t>(w) * y : nullptr;
    for (png_uint_32 x = 0; x < w; ++x) {
      switch (type) {
        case PNG_COLOR_TYPE_RGB_ALPHA:
          dst[x] = Rgb(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
          a[x] = row[4 * x + 3];
          break;
        case PNG_COLOR_TYPE_RGB:
          dst[x] = Rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
          break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: {
          size_t step = depth == 16 ? 4 : 2;
          unsigned int g = row[step * x];
          dst[x] = Rgb(g, g, g);
          if (a) a[x] = row[step * x + step / 2];
          break;
        }
        default: {
          unsigned int v;
          if (depth == 16) {
            v = row[2 * x];
          } else if (depth == 8) {
            v = row[x];
          } else {
            int perByte = 8 / depth;
            int shift = 8 - depth * (static_cast<int>(x % perByte) + 1);
            v = (row[x / perByte] >> shift) & ((1u << depth) - 1u);
          }
          if (type == PNG_COLOR_TYPE_PALETTE) {
            dst[x] = static_cast<int>(v) < paletteSize ? Rgb(palette[v].red, palette[v].green, palette[v].blue)
                                                       : Rgb(0, 0, 0);
          } else {
            unsigned int g = depth < 8 ? ScaleGrey(v, depth) : v;
            dst[x] = Rgb(g, g, g);
          }
          break;
        }
      }
    }
  }
  return true;
}

// The setjmp frames: only plain data lives here.
bool PngDecodeBitmap(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  if (!PngReadHeader(job)) return false;
  if (png_get_interlace_type(job->png, job->info) != PNG_INTERLACE_NONE) {
    if (job->bitDepth * png_get_channels(job->png, job->info) != 8) return false;
    png_set_interlace_handling(job->png);
  }
  return PngReadRows(job) && PngToPixels(job);
}

bool PngDecodePlain(PngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return false;
  if (!PngReadHeader(job)) return false;
  png_set_strip_16(job->png);
  png_set_packing(job->png);
  png_set_expand(job->png);
  png_set_gray_to_rgb(job->png);
  png_set_interlace_handling(job->png);
  if (!PngReadRows(job)) return false;
  if (job->channels != 3 && job->channels != 4) return false;
  size_t line = static_cast<size_t>(job->width) * job->channels;
  if (job->rowBytes < line) return false;
  job->out = static_cast<unsigned char*>(Alloc(static_cast<uint64_t>(line) * job->height));
  if (!job->out) return false;
  for (png_uint_32 y = 0; y < job->height; ++y) std::memcpy(job->out + line * y, job->rows[y], line);
  return true;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void JpegMessage(j_common_ptr cinfo, int level) {
  // Data that ends early is refused rather than padded with grey.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A progressive image of very many scans takes unbounded time; real ones
// have about ten.
constexpr int kJpegMaxScans = 200;

void JpegProgress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kJpegMaxScans) longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegError error;
  jpeg_progress_mgr progress;
  bool created = false;
  unsigned char* out = nullptr;
  uint64_t outBytes = 0;
  int width = 0;
  int height = 0;
  int depth = 0;
};

bool JpegDecode(JpegJob* job, const unsigned char* data, unsigned int size) {
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->err = jpeg_std_error(&job->error.mgr);
  job->error.mgr.error_exit = JpegErrorExit;
  job->error.mgr.emit_message = JpegMessage;
  if (setjmp(job->error.jump)) return false;
  jpeg_create_decompress(cinfo);
  job->created = true;
  job->progress.progress_monitor = JpegProgress;
  cinfo->progress = &job->progress;
  jpeg_mem_src(cinfo, data, size);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (!SizeAllowed(cinfo->image_width, cinfo->image_height)) return false;
  if (cinfo->jpeg_color_space == JCS_RGB) return false;
  if (cinfo->jpeg_color_space == JCS_GRAYSCALE || cinfo->jpeg_color_space == JCS_YCbCr)
    cinfo->out_color_space = JCS_RGB;
  jpeg_start_decompress(cinfo);
  job->width = static_cast<int>(cinfo->output_width);
  job->height = static_cast<int>(cinfo->output_height);
  job->depth = 8 * cinfo->output_components;
  uint64_t line = static_cast<uint64_t>(cinfo->output_width) * cinfo->output_components;
  job->outBytes = line * cinfo->output_height;
  job->out = static_cast<unsigned char*>(Alloc(job->outBytes));
  if (!job->out) return false;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = job->out + line * cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

namespace _kestu_vi {

CVBitmap::~CVBitmap() {
  if (m_hBitmap && m_bOwn) GDI_DeleteBitmap(m_hBitmap);
}

int CVBitmap::LoadPngFromMemory(const unsigned char* data, unsigned int size) {
  if (m_hBitmap) return 0;
  m_hBitmap = DecodePngToBitmap(data, size);
  return m_hBitmap ? 1 : 0;
}

void CVBitmap::GetSize(int* width, int* height) const {
  GDI_BITMAPINFO info;
  int w = 0, h = 0;
  if (GDI_GetBitmapInfo(m_hBitmap, &info)) {
    w = info.biWidth;
    h = info.biHeight;
  }
  if (width) *width = w;
  if (height) *height = h;
}

int CVBitmap::Release() {
  int freed = 0;
  if (m_hBitmap && m_bOwn) freed = GDI_DeleteBitmap(m_hBitmap);
  m_hBitmap = nullptr;
  return freed;
}

}  // namespace _kestu_vi

GDI_BITMAP* DecodePngToBitmap(const unsigned char* data, unsigned int size) {
  PngJob job;
  GDI_BITMAP* bitmap = nullptr;
  if (PngBegin(&job, data, size) && PngDecodeBitmap(&job))
    bitmap = GDI_CreateBitmap(static_cast<int>(job.width), static_cast<int>(job.height), 32,
                              reinterpret_cast<const unsigned char*>(job.pixels), job.alpha);
  PngEnd(&job);
  return bitmap;
}

unsigned char* DecodePngFromMemory(const unsigned char* data, unsigned int* size, int* width, int* height,
                                   int* depth) {
  if (!data || !size) return nullptr;
  PngJob job;
  unsigned char* result = nullptr;
  if (PngBegin(&job, data, *size) && PngDecodePlain(&job)) {
    result = job.out;
    job.out = nullptr;
    *size = static_cast<unsigned int>(static_cast<uint64_t>(job.width) * job.channels * job.height);
    if (width) *width = static_cast<int>(job.width);
    if (height) *height = static_cast<int>(job.height);
    if (depth) *depth = 8 * job.channels;
  }
  PngEnd(&job);
  return result;
}

unsigned char* DecodeJpegFromMemory(const unsigned char* data, unsigned int* size, int* width, int* height,
                                    int* depth) {
  if (!data || !size || *size < 10) return nullptr;
  if (data[0] != 0xFF || data[1] != 0xD8 || std::memcmp(data + 6, "JFIF", 4) != 0) return nullptr;
  auto* job = new (std::nothrow) JpegJob();
  if (!job) return nullptr;
  bool ok = JpegDecode(job, data, *size);
  if (job->width || job->height) {
    if (width) *width = job->width;
    if (height) *height = job->height;
    if (depth) *depth = job->depth;
  }
  if (job->created) jpeg_destroy_decompress(&job->cinfo);
  unsigned char* result = nullptr;
  if (ok) {
    result = job->out;
    *size = static_cast<unsigned int>(job->outBytes);
  } else {
    CVMem::Deallocate(job->out);
  }
  delete job;
  return result;
}
