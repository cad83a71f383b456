// The data ranges of the capture filters' pins in their kernel byte layout: the video ranges
// (KS_DATARANGE_VIDEO, NTSC and PAL in UYVY and Y8), the raw VBI ranges (KS_DATARANGE_VIDEO_VBI),
// the line-21 caption pairs, PCM audio (KSDATARANGE_AUDIO) and the two analog input ranges.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ks/guid.h"
#include "platform/ks/pin_dispatch.h"

namespace tvb {

inline constexpr ks::Guid KSDATAFORMAT_TYPE_VIDEO{"{73646976-0000-0010-8000-00AA00389B71}"};
inline constexpr ks::Guid KSDATAFORMAT_SUBTYPE_UYVY{"{59565955-0000-0010-8000-00AA00389B71}"};
// FOURCC "Y8  ": one luma byte per pixel.
inline constexpr ks::Guid KSDATAFORMAT_SUBTYPE_Y8{"{20203859-0000-0010-8000-00AA00389B71}"};
inline constexpr ks::Guid KSDATAFORMAT_TYPE_VBI{"{F72A76E1-EB0A-11D0-ACE4-0000C0CC16BA}"};
inline constexpr ks::Guid KSDATAFORMAT_SUBTYPE_RAW8{"{CA20D9A0-3E3E-11D1-9BF9-00C04FBBDEBF}"};
inline constexpr ks::Guid KSDATAFORMAT_TYPE_AUXLine21Data{"{670AEA80-3A82-11D0-B79B-00AA003767A7}"};
inline constexpr ks::Guid KSDATAFORMAT_SUBTYPE_Line21_BytePair{
    "{6E8D4A22-310C-11D0-B79A-00AA003767A7}"};
inline constexpr ks::Guid KSDATAFORMAT_TYPE_AUDIO{"{73647561-0000-0010-8000-00AA00389B71}"};
inline constexpr ks::Guid KSDATAFORMAT_SUBTYPE_PCM{"{00000001-0000-0010-8000-00AA00389B71}"};
inline constexpr ks::Guid KSDATAFORMAT_TYPE_ANALOGVIDEO{"{0482DDE1-7817-11CF-8A03-00AA006ECB65}"};
inline constexpr ks::Guid KSDATAFORMAT_SPECIFIER_ANALOGVIDEO{
    "{0482DDE0-7817-11CF-8A03-00AA006ECB65}"};
inline constexpr ks::Guid KSDATAFORMAT_TYPE_ANALOGAUDIO{"{0482DEE1-7817-11CF-8A03-00AA006ECB65}"};
inline constexpr ks::Guid KSDATAFORMAT_SUBTYPE_NONE{"{E436EB8E-524F-11CE-9F53-0020AF0BA770}"};

// Sizes of the layouts.
inline constexpr std::size_t kVideoDataRangeSize = 296;
inline constexpr std::size_t kVbiDataRangeSize = 252;
inline constexpr std::size_t kAudioDataRangeSize = 84;
inline constexpr std::size_t kAnalogVideoDataRangeSize = 112;

extern const ks::DataRange kVideoNtscUyvyRange;
extern const ks::DataRange kVideoNtscY8Range;
extern const ks::DataRange kVideoPalUyvyRange;
extern const ks::DataRange kVideoPalY8Range;
extern const ks::DataRange kVbiNtscRange;
extern const ks::DataRange kVbiPalRange;
extern const ks::DataRange kCaptionRange;
extern const ks::DataRange kAudioRange;
extern const ks::DataRange kAnalogVideoRange;
extern const ks::DataRange kAnalogAudioRange;

}  // namespace tvb
