#pragma once

// The version of this program, as the project's top CMakeLists.txt states it
// (a test keeps the two equal).
inline constexpr char kProgramVersion[] = "3.2.0";
inline constexpr char kProgramName[] = "Zan Carvester";
inline constexpr char kProgramVendor[] = "Movra";
