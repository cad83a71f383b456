// The GUIDs a capture application looks for: the capture filter's pin categories and names,
// and the crossbar's property set.
#pragma once

#include "platform/ks/guid.h"

namespace tvb::cli {

inline constexpr ks::Guid kPinVideoCapture{"{FB6C4281-0353-11D1-905F-0000C0CC16BA}"};
inline constexpr ks::Guid kPinVideoVbi{"{FB6C4284-0353-11D1-905F-0000C0CC16BA}"};
inline constexpr ks::Guid kPinVideoCc{"{1AAD8061-012D-11D2-B4B1-00A0D102CFBE}"};
// The audio capture pin shares the video capture category and has a name of its own.
inline constexpr ks::Guid kPinAudioCaptureName{"{13FFFECC-3C46-4E52-8B07-4ED850E5FB49}"};

inline constexpr ks::Guid kPropsetCrossbar{"{6A2E0640-28E4-11D0-A18C-00A0C9118956}"};

}  // namespace tvb::cli
