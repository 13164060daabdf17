#pragma once

#include "forms/Graphics.h"
#include "forms/TGraphicsObject.h"

#include <initializer_list>
#include <string>

/// A set of font styles; empty means regular.
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> styles)
    {
        for (TFontStyle style : styles)
            bits_ |= 1u << static_cast<unsigned>(style);
    }
    constexpr bool Contains(TFontStyle style) const { return bits_ & (1u << static_cast<unsigned>(style)); }
    friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

private:
    unsigned bits_ = 0;
};

/// A control's font. A negative Height is the character height in pixels
/// without internal leading, which is how the toolkit's pixel size measures.
class TFont : public TGraphicsObject {
public:
    const std::string& Name() const { return name_; }
    void SetName(const std::string& Value);
    int Height() const { return height_; }
    void SetHeight(int Value);
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset Value);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles Value);

private:
    std::string name_ = "Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TFontStyles style_;
};
