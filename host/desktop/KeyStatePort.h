#pragma once

#include <cstdint>

// Which keys and mouse buttons are held down, by the virtual-key codes that
// pages were written for (VK_LBUTTON 0x01, VK_SHIFT 0x10, 'A' 0x41, VK_F1
// 0x70, ...). The program implements it over its toolkit; tests use a fake.
// Called on the page's thread only.
class KeyStatePort {
 public:
  virtual ~KeyStatePort() = default;

  // True when the key or button is down now; false for a code it does not
  // know.
  virtual bool IsKeyDown(int32_t virtualKey) = 0;
};
