// pelkora-make-icon: draws the program's icon, an orange jigsaw piece with a
// soft shadow, and writes it as a Windows icon file with eight images:
// 16, 24, 32 and 48 pixels square, each at 32 bits per pixel (BGRA with an
// AND mask) and at 8 bits per pixel (256-colour palette with an AND mask).
//
// The drawing uses only arithmetic and square roots, so the output is the
// same byte for byte on every run.
//
// Usage: pelkora-make-icon OUTPUT.ico

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::array<int, 4> Sizes = {48, 32, 24, 16};
constexpr int Supersample = 12;  // samples per pixel along each axis
constexpr int OpaqueFrom = 128;  // alpha from which a pixel counts as opaque in the mask

struct Vec {
  double x;
  double y;
};

Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
double Length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

double SmoothStep(double edge0, double edge1, double x) {
  const double t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

// Polynomial smooth minimum: rounds the joint where two shapes meet.
double SmoothMin(double a, double b, double k) {
  const double h = std::max(k - std::fabs(a - b), 0.0) / k;
  return std::min(a, b) - h * h * k * 0.25;
}

double SmoothMax(double a, double b, double k) { return -SmoothMin(-a, -b, k); }

double CircleDistance(Vec p, Vec centre, double radius) { return Length(p - centre) - radius; }

double RoundedBoxDistance(Vec p, Vec centre, double half, double corner) {
  const double qx = std::fabs(p.x - centre.x) - (half - corner);
  const double qy = std::fabs(p.y - centre.y) - (half - corner);
  const double outside = Length({std::max(qx, 0.0), std::max(qy, 0.0)});
  return outside + std::min(std::max(qx, qy), 0.0) - corner;
}

// Knob and socket radii of the jigsaw piece in unit coordinates. The smallest
// images get larger knobs and smaller sockets so that they stay recognisable.
struct Shape {
  double knob;
  double socket;
};

Shape ShapeFor(int size) {
  if (size <= 16) return {0.140, 0.100};
  if (size <= 24) return {0.125, 0.110};
  return {0.115, 0.115};
}

// Signed distance to the jigsaw piece in unit coordinates (y grows downward):
// negative inside. Knobs on the top and right, sockets on the left and bottom.
double PieceDistance(Vec p, const Shape& shape) {
  constexpr Vec Body = {0.39, 0.58};
  constexpr double Half = 0.31;
  constexpr double Fillet = 0.06;                   // rounding where the curves meet the edges
  const double knob_reach = 0.78 * shape.knob;      // knob centre beyond the body's edge
  const double socket_reach = 0.43 * shape.socket;  // socket centre inside the body's edge
  const double knob = shape.knob;
  const double socket = shape.socket;
  double d = RoundedBoxDistance(p, Body, Half, 0.05);
  d = SmoothMin(d, CircleDistance(p, {Body.x + Half + knob_reach, Body.y}, knob), Fillet);
  d = SmoothMin(d, CircleDistance(p, {Body.x, Body.y - Half - knob_reach}, knob), Fillet);
  d = SmoothMax(d, -CircleDistance(p, {Body.x - Half + socket_reach, Body.y}, socket), Fillet);
  d = SmoothMax(d, -CircleDistance(p, {Body.x, Body.y + Half - socket_reach}, socket), Fillet);
  return d;
}

struct Colour {
  double r;
  double g;
  double b;
};

Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Colour and coverage of one sample point.
struct Sample {
  Colour colour;  // straight, not premultiplied
  double alpha;
  bool on_piece;  // the point lies on the piece itself, not on its shadow
};

Sample ShadeSample(Vec p, int size) {
  constexpr Colour Top = {1.00, 0.80, 0.20};
  constexpr Colour Bottom = {0.98, 0.47, 0.04};
  constexpr Colour Light = {1.00, 0.97, 0.82};
  constexpr Colour Dark = {0.62, 0.22, 0.00};
  constexpr Colour Edge = {0.52, 0.17, 0.00};
  constexpr Vec ShadowOffset = {0.030, 0.045};
  constexpr double ShadowBlur = 0.045;
  constexpr double ShadowStrength = 0.40;

  const double pixel = 1.0 / size;
  const Shape knob = ShapeFor(size);
  const double d = PieceDistance(p, knob);
  if (d >= 0.0) {
    const double ds = PieceDistance(p - ShadowOffset, knob);
    const double a = ShadowStrength * (1.0 - SmoothStep(-ShadowBlur, ShadowBlur, ds));
    return {{0.0, 0.0, 0.0}, a, false};
  }

  Colour c = Mix(Top, Bottom, SmoothStep(0.05, 0.90, p.y));

  // Bevel: light from the upper left on the rim, fading toward the inside.
  const double bevel = std::max(0.07, 1.6 * pixel);
  const double depth = -d;
  if (depth < bevel) {
    constexpr double Eps = 1e-4;
    Vec n = {PieceDistance({p.x + Eps, p.y}, knob) - PieceDistance({p.x - Eps, p.y}, knob),
             PieceDistance({p.x, p.y + Eps}, knob) - PieceDistance({p.x, p.y - Eps}, knob)};
    const double len = Length(n);
    if (len > 0.0) {
      n = {n.x / len, n.y / len};
      const double lit = -(n.x + n.y) * 0.70710678118654752;  // toward (-1, -1)
      const double weight = 1.0 - depth / bevel;
      if (lit > 0.0) {
        c = Mix(c, Light, 0.60 * lit * weight);
      } else {
        c = Mix(c, Dark, 0.45 * -lit * weight);
      }
    }
  }
  // A thin dark rim keeps the outline readable on any background.
  if (depth < 0.9 * pixel) c = Mix(c, Edge, 0.55);
  return {c, 1.0, true};
}

struct Pixel {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
};

std::uint8_t ToByte(double v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255.0)); }

// One image size, rows top to bottom, straight (not premultiplied) alpha.
struct Rendering {
  int size = 0;
  std::vector<Pixel> full;   // the piece over its soft shadow, for the 32-bit image
  std::vector<Pixel> piece;  // the piece alone, alpha = its coverage; for the masks
};

Pixel Average(Colour sum, double alpha, int samples) {
  Pixel out;
  out.a = ToByte(alpha / samples);
  if (alpha > 0.0) {
    out.r = ToByte(sum.r / alpha);
    out.g = ToByte(sum.g / alpha);
    out.b = ToByte(sum.b / alpha);
  }
  return out;
}

Rendering Render(int size) {
  constexpr int Samples = Supersample * Supersample;
  Rendering r;
  r.size = size;
  r.full.resize(static_cast<std::size_t>(size) * size);
  r.piece.resize(r.full.size());
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Colour sum = {0.0, 0.0, 0.0};
      double alpha = 0.0;
      Colour piece_sum = {0.0, 0.0, 0.0};
      double piece_alpha = 0.0;
      for (int sy = 0; sy < Supersample; ++sy) {
        for (int sx = 0; sx < Supersample; ++sx) {
          const Vec p = {(x + (sx + 0.5) / Supersample) / size,
                         (y + (sy + 0.5) / Supersample) / size};
          const Sample s = ShadeSample(p, size);
          sum.r += s.colour.r * s.alpha;
          sum.g += s.colour.g * s.alpha;
          sum.b += s.colour.b * s.alpha;
          alpha += s.alpha;
          if (s.on_piece) {
            piece_sum.r += s.colour.r;
            piece_sum.g += s.colour.g;
            piece_sum.b += s.colour.b;
            piece_alpha += 1.0;
          }
        }
      }
      const std::size_t i = static_cast<std::size_t>(y) * size + x;
      r.full[i] = Average(sum, alpha, Samples);
      r.piece[i] = Average(piece_sum, piece_alpha, Samples);
    }
  }
  return r;
}

// Both images of a size share one AND mask: a pixel is opaque when the piece
// covers at least half of it. The shadow lives in the 32-bit alpha only.
bool IsOpaque(const Pixel& piece_pixel) { return piece_pixel.a >= OpaqueFrom; }

// ---- Palette for the 256-colour images -------------------------------------

struct Rgb {
  int r;
  int g;
  int b;
  // NOLINTNEXTLINE(modernize-use-nullptr): a false finding, in the compiler's own <=>
  auto operator<=>(const Rgb&) const = default;
};

int Channel(const Rgb& c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

// Median cut over the colours of the opaque pixels. Entry 0 stays black: the
// transparent pixels use it, so the XOR image leaves the screen alone there.
std::vector<Rgb> MakePalette(const std::vector<Pixel>& image) {
  std::vector<Rgb> colours;
  for (const Pixel& p : image) {
    if (IsOpaque(p)) colours.push_back({p.r, p.g, p.b});
  }
  std::sort(colours.begin(), colours.end());
  std::vector<Rgb> palette = {{0, 0, 0}};
  if (colours.empty()) return palette;

  struct Box {
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Box> boxes = {{0, colours.size()}};
  auto range = [&](const Box& box, int axis) {
    int lo = 255;
    int hi = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) {
      lo = std::min(lo, Channel(colours[i], axis));
      hi = std::max(hi, Channel(colours[i], axis));
    }
    return hi - lo;
  };
  while (boxes.size() < 255) {
    // Split the box with the widest channel range, weighted by its pixel count.
    std::size_t best = boxes.size();
    long best_score = 0;
    int best_axis = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (int axis = 0; axis < 3; ++axis) {
        const long score = static_cast<long>(range(boxes[i], axis)) *
                           static_cast<long>(boxes[i].end - boxes[i].begin);
        if (score > best_score) {
          best = i;
          best_score = score;
          best_axis = axis;
        }
      }
    }
    if (best == boxes.size()) break;  // every box holds a single colour
    Box box = boxes[best];
    auto first = colours.begin() + static_cast<std::ptrdiff_t>(box.begin);
    auto last = colours.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(first, last, [&](const Rgb& a, const Rgb& b) {
      const int ca = Channel(a, best_axis);
      const int cb = Channel(b, best_axis);
      return ca != cb ? ca < cb : a < b;
    });
    std::size_t mid = box.begin + (box.end - box.begin) / 2;
    // Keep equal values together so that both halves are non-empty and distinct.
    const int pivot = Channel(colours[mid], best_axis);
    while (mid > box.begin && Channel(colours[mid - 1], best_axis) == pivot) --mid;
    if (mid == box.begin) {
      while (mid < box.end && Channel(colours[mid], best_axis) == pivot) ++mid;
    }
    boxes[best] = {box.begin, mid};
    boxes.push_back({mid, box.end});
  }
  for (const Box& box : boxes) {
    long r = 0;
    long g = 0;
    long b = 0;
    const long n = static_cast<long>(box.end - box.begin);
    for (std::size_t i = box.begin; i < box.end; ++i) {
      r += colours[i].r;
      g += colours[i].g;
      b += colours[i].b;
    }
    palette.push_back({static_cast<int>((r + n / 2) / n), static_cast<int>((g + n / 2) / n),
                       static_cast<int>((b + n / 2) / n)});
  }
  return palette;
}

std::uint8_t NearestIndex(const std::vector<Rgb>& palette, const Pixel& p) {
  std::size_t best = 1;
  long best_distance = -1;
  for (std::size_t i = 1; i < palette.size(); ++i) {
    const long dr = palette[i].r - p.r;
    const long dg = palette[i].g - p.g;
    const long db = palette[i].b - p.b;
    const long distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// ---- Icon file --------------------------------------------------------------

class Bytes {
 public:
  void U8(unsigned v) { data_.push_back(static_cast<char>(v & 0xFF)); }
  void U16(unsigned v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Append(const std::string& more) { data_ += more; }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

int RowBytes(int bits) { return (bits + 31) / 32 * 4; }

void WriteAndMask(Bytes& out, const std::vector<Pixel>& image, int size) {
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(RowBytes(size), 0);
    for (int x = 0; x < size; ++x) {
      if (!IsOpaque(image[static_cast<std::size_t>(y) * size + x])) {
        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    for (std::uint8_t b : row) out.U8(b);
  }
}

// BITMAPINFOHEADER, XOR image and AND mask of one directory entry.
std::string EncodeImage(const Rendering& r, int bit_count) {
  const int size = r.size;
  const int xor_bytes = RowBytes(size * bit_count) * size;
  const int and_bytes = RowBytes(size) * size;
  Bytes out;
  out.U32(40);        // biSize
  out.U32(size);      // biWidth
  out.U32(2 * size);  // biHeight: XOR image and AND mask together
  out.U16(1);         // biPlanes
  out.U16(bit_count);
  out.U32(0);  // biCompression: BI_RGB
  out.U32(xor_bytes + and_bytes);
  out.U32(0);  // biXPelsPerMeter
  out.U32(0);  // biYPelsPerMeter
  out.U32(0);  // biClrUsed: all 256 entries for 8 bits
  out.U32(0);  // biClrImportant
  if (bit_count == 32) {
    for (int y = size - 1; y >= 0; --y) {
      for (int x = 0; x < size; ++x) {
        const Pixel& p = r.full[static_cast<std::size_t>(y) * size + x];
        out.U8(p.b);
        out.U8(p.g);
        out.U8(p.r);
        out.U8(p.a);
      }
    }
  } else {
    const std::vector<Rgb> palette = MakePalette(r.piece);
    for (int i = 0; i < 256; ++i) {
      const Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : Rgb{0, 0, 0};
      out.U8(c.b);
      out.U8(c.g);
      out.U8(c.r);
      out.U8(0);
    }
    for (int y = size - 1; y >= 0; --y) {
      int x = 0;
      for (; x < size; ++x) {
        const Pixel& p = r.piece[static_cast<std::size_t>(y) * size + x];
        out.U8(IsOpaque(p) ? NearestIndex(palette, p) : 0);
      }
      for (; x < RowBytes(size * 8); ++x) out.U8(0);
    }
  }
  WriteAndMask(out, r.piece, size);
  return out.Data();
}

std::string BuildIcon() {
  struct Entry {
    int size;
    int bit_count;
    std::string data;
  };
  std::vector<Rendering> renderings;
  for (int size : Sizes) renderings.push_back(Render(size));
  std::vector<Entry> entries;
  // The 32-bit images come first: readers that take the first image get the best one.
  for (int bit_count : {32, 8}) {
    for (const Rendering& r : renderings) {
      entries.push_back({r.size, bit_count, EncodeImage(r, bit_count)});
    }
  }
  Bytes out;
  out.U16(0);  // reserved
  out.U16(1);  // type: icon
  out.U16(static_cast<unsigned>(entries.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  for (const Entry& e : entries) {
    out.U8(e.size);  // width (0 would mean 256)
    out.U8(e.size);  // height
    out.U8(0);       // colour count: 0 for 256 colours or more
    out.U8(0);       // reserved
    out.U16(1);      // planes
    out.U16(e.bit_count);
    out.U32(static_cast<std::uint32_t>(e.data.size()));
    out.U32(offset);
    offset += static_cast<std::uint32_t>(e.data.size());
  }
  for (const Entry& e : entries) out.Append(e.data);
  return out.Data();
}

// Writes beside the target and renames, so a reader never sees half a file.
bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.flush();
    if (!file) {
      file.close();
      // NOLINTNEXTLINE(cert-err33-c): the write failed already; at worst the .tmp file stays
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // NOLINTNEXTLINE(cert-err33-c): the rename failed already; at worst the .tmp file stays
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: pelkora-make-icon OUTPUT.ico\n");
    return 2;
  }
  const std::string icon = BuildIcon();
  if (!WriteFileAtomically(argv[1], icon)) {
    std::fprintf(stderr, "pelkora-make-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
