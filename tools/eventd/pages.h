// The bodies pelkora-eventd serves. Page texts are GBK bytes, like the real
// event's pages.
#pragma once

#include <string>

namespace pelkora::eventd {

inline constexpr char PageType[] = "text/html; charset=gbk";
inline constexpr char PictureType[] = "image/svg+xml";

// A poll reply: PageHead, then FoundPart or NothingPart, then PageTail.
std::string PageHead();
// The picture address on a line of its own, between two lines of text.
std::string FoundPart(const std::string& pictureAddress);
std::string NothingPart();
std::string PageTail();
// One line of page text that carries no picture address (padding).
std::string FillerLine();
// The reply of a busy server (status 500).
std::string BusyPage();

// The picture of piece `number`: the number on a tile of its own colour.
std::string PictureSvg(int number);

}  // namespace pelkora::eventd
