/*
 * Builds the HTML fragments and the SVG pictures that the server sends, each as a fresh string
 * with no state kept between calls. A poll page is joined by the caller from head, middle part and
 * tail, while the busy page comes complete. The Chinese texts are spelled as byte escapes, so they
 * stay GBK whatever encoding the compiler assumes for the source.
 */
#include "eventd/pages.h"

#include <cmath>
#include <cstdio>

namespace pelkora::eventd {
namespace {

// 拼图大搜索
constexpr char Title[] = "\xC6\xB4\xCD\xBC\xB4\xF3\xCB\xD1\xCB\xF7";
// 恭喜！你发现了一块拼图，请点击下面的地址领取：
constexpr char Found[] =
    "\xB9\xA7\xCF\xB2\xA3\xA1\xC4\xE3\xB7\xA2\xCF\xD6\xC1\xCB\xD2\xBB\xBF\xE9\xC6\xB4\xCD\xBC"
    "\xA3\xAC\xC7\xEB\xB5\xE3\xBB\xF7\xCF\xC2\xC3\xE6\xB5\xC4\xB5\xD8\xD6\xB7\xC1\xEC\xC8\xA1"
    "\xA3\xBA";
// 每块拼图每人只能领取一次，祝你好运！
constexpr char FoundAfter[] =
    "\xC3\xBF\xBF\xE9\xC6\xB4\xCD\xBC\xC3\xBF\xC8\xCB\xD6\xBB\xC4\xDC\xC1\xEC\xC8\xA1\xD2\xBB"
    "\xB4\xCE\xA3\xAC\xD7\xA3\xC4\xE3\xBA\xC3\xD4\xCB\xA3\xA1";
// 现在没有拼图，请稍后再来。
constexpr char Nothing[] =
    "\xCF\xD6\xD4\xDA\xC3\xBB\xD3\xD0\xC6\xB4\xCD\xBC\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF3\xD4\xD9"
    "\xC0\xB4\xA1\xA3";
// 服务器忙，请稍后再试。
constexpr char Busy[] =
    "\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xA6\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF3\xD4\xD9\xCA\xD4\xA1\xA3";
// 活动火热进行中
constexpr char Filler[] = "\xBB\xEE\xB6\xAF\xBB\xF0\xC8\xC8\xBD\xF8\xD0\xD0\xD6\xD0";

// Title must already be GBK, since the meta tag declares PageType's charset and nothing here
// converts text. The body is left open for PageTail to close.
std::string Head(const char* title) {
  return std::string("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"") +
         PageType + "\">\r\n<title>" + title + "</title>\r\n</head>\r\n<body>\r\n";
}

// A colour of its own for each piece: hues a golden angle apart.
std::string TileColour(int number) {
  // Hue is scaled to 0 up to but not including 6, so its whole part picks one of the six sectors
  // below.
  const double hue = std::fmod(number * 137.508, 360.0) / 60.0;
  const double saturation = 0.6, lightness = 0.45;
  // HSL to RGB: chroma is 0.54 here. Piece 1 has hue 2.29, so x is about 0.158 and case 2 applies.
  const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
  const double x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue)) {
    case 0:
      r = chroma, g = x;
      break;
    case 1:
      r = x, g = chroma;
      break;
    case 2:
      g = chroma, b = x;
      break;
    case 3:
      g = x, b = chroma;
      break;
    case 4:
      r = x, b = chroma;
      break;
    default:
      r = chroma, b = x;
      break;
  }
  // Shifts the channels to the wanted lightness: m is 0.18, so piece 1 becomes #2eb856.
  const double m = lightness - chroma / 2;
  auto byte = [m](double v) { return static_cast<int>(std::lround((v + m) * 255)); };
  // Channels stay within 46 to 184, two hex digits each, so seven characters and the terminator
  // fit exactly.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", byte(r), byte(g), byte(b));
  return colour;
}

}  // namespace

std::string PageHead() { return Head(Title); }

std::string FoundPart(const std::string& pictureAddress) {
  return std::string("<p>") + Found + "</p>\r\n" + pictureAddress + "\r\n<p>" + FoundAfter +
         "</p>\r\n";
}

std::string NothingPart() { return std::string("<p>") + Nothing + "</p>\r\n"; }

std::string PageTail() { return "</body>\r\n</html>\r\n"; }

// An HTML comment, so a browser shows nothing however many are sent.
std::string FillerLine() { return std::string("<!-- ") + Filler + " -->\r\n"; }

std::string BusyPage() { return Head(Title) + "<p>" + Busy + "</p>\r\n" + PageTail(); }

std::string PictureSvg(int number) {
  // Roomy for the template below; snprintf would silently cut a longer one.
  char svg[640];
  // %02d pads the number, so piece 3 reads 03.
  std::snprintf(svg, sizeof svg,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"240\" "
                "viewBox=\"0 0 240 240\">\n"
                "<rect x=\"4\" y=\"4\" width=\"232\" height=\"232\" rx=\"24\" fill=\"%s\" "
                "stroke=\"#333333\" stroke-width=\"4\"/>\n"
                "<text x=\"120\" y=\"160\" font-family=\"sans-serif\" font-size=\"120\" "
                "font-weight=\"bold\" text-anchor=\"middle\" fill=\"#ffffff\">%02d</text>\n"
                "</svg>\n",
                TileColour(number).c_str(), number);
  return svg;
}

}  // namespace pelkora::eventd
