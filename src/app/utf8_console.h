#pragma once
// Console lines are UTF-8 (gesture names may hold any letter). A Windows console shows the
// bytes written to it in its output code page, by default the OEM one, where "ñandú" would
// come out garbled; while a Utf8Console lives, the console reads them as UTF-8. The console
// may be the terminal the program was started from, so its code page is put back when the
// object goes. Output redirected to a file or a pipe is unaffected (bytes pass as they are).
// Elsewhere terminals read UTF-8 already and the class does nothing.

namespace vemora {

class Utf8Console {
 public:
  Utf8Console() noexcept;
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  // The code page found at start, 0 when there was no console or nothing was changed
  // (Windows only: elsewhere nothing reads it).
  [[maybe_unused]] unsigned previous_code_page_ = 0;
};

}  // namespace vemora
