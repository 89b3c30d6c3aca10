#pragma once

// AppImage file utilities shared by the daemon's AppImage source.
namespace tamber {}
