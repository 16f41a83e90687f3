#include "core/session/bdf_export.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "core/armband/frame.h"
#include "core/session/atomic_file.h"

#if VEMORA_BDF_EXPORT
#include <biosig.h>
// libbiosig's internal header defines isfinite as a macro, which hides std::isfinite.
#undef isfinite
#endif

namespace vemora {
namespace {

constexpr std::size_t signal_count = column_count - 1;  // every column but t
constexpr double digital_min = -8388608.0;              // BDF: 24-bit two's complement
constexpr double digital_max = 8388607.0;
constexpr std::size_t header_number_width = 8;  // a BDF header field for a number

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& cause) {
  throw BdfExportError(fmt::format("Could not export BDF+ to {}: {}", path.string(), cause));
}

#if VEMORA_BDF_EXPORT
// The channel's unit: the output graph's, in the coded form libbiosig writes where one
// exists (empty: none, the text goes into the header by hand).
struct ChannelUnit {
  const char* coded;
  const char* text;
};

ChannelUnit unit_of(std::size_t column) {
  if (column < fsr_count) return {"V", "V"};
  const std::size_t group = (column - fsr_count) / 3;  // gravity, angular, linear, Euler
  switch (group) {
    case 0:
    case 2:
      return {"m s-2", "m s-2"};
    case 1:
      return {"", "rad/s"};
    default:
      return {"degree", "degree"};
  }
}
#endif

// `x` rounded outwards (down for a minimum, up for a maximum) to the most decimals that
// fit in a header field, and read back from that text: the value every reader parses.
double header_number(double x, bool up) {
  for (int decimals = 6; decimals >= 0; --decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = (up ? std::ceil(x * scale) : std::floor(x * scale)) / scale;
    const std::string text = fmt::format("{:.{}f}", rounded, decimals);
    if (text.size() > header_number_width) continue;
    double parsed = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

struct PhysicalRange {
  double min = 0.0;
  double max = 0.0;
};

std::vector<PhysicalRange> physical_ranges(const OrderedMap<SampleRows>& recordings,
                                           const std::filesystem::path& path) {
  std::vector<PhysicalRange> ranges(signal_count, {std::numeric_limits<double>::infinity(),
                                                   -std::numeric_limits<double>::infinity()});
  for (const auto& [gesture, rows] : recordings) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < signal_count; ++c) {
        const double value = rows[r][c];
        if (!std::isfinite(value)) {
          fail(path, fmt::format("{} of gesture \"{}\", row {}, is {}; BDF holds finite values only",
                                 header[c], gesture, r + 1, value));
        }
        ranges[c].min = std::min(ranges[c].min, value);
        ranges[c].max = std::max(ranges[c].max, value);
      }
    }
  }
  for (std::size_t c = 0; c < signal_count; ++c) {
    const double span = ranges[c].max - ranges[c].min;
    const double margin = span > 0.0 ? span / 100.0 : 1.0;
    ranges[c].min = header_number(ranges[c].min - margin, false);
    ranges[c].max = header_number(ranges[c].max + margin, true);
    if (!std::isfinite(ranges[c].min) || !std::isfinite(ranges[c].max)) {
      fail(path, fmt::format("{} reaches values too large for a BDF header", header[c]));
    }
  }
  return ranges;
}

// A number of seconds as an annotation writes it: decimals, no exponent.
std::string seconds_text(double seconds) {
  std::string text = fmt::format("{:.6f}", seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// A gesture name inside an annotation: the separators of the annotation text (and every
// other control character) would cut it short.
std::string annotation_text(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return text;
}

// One gesture's place in the file.
struct GestureSpan {
  std::string name;
  std::size_t first = 0;  // sample
  std::size_t count = 0;
};

// The annotation bytes of each record: the time-keeping annotation that opens every
// record, then the gestures that start within it. A gesture that does not fit moves on
// to the next record (an annotation may sit in any record: its onset is absolute).
std::vector<std::string> annotation_records(const std::vector<GestureSpan>& spans,
                                            unsigned rate, std::size_t records,
                                            std::size_t capacity,
                                            const std::filesystem::path& path) {
  std::vector<std::string> texts(records);
  std::size_t next = 0;
  for (std::size_t r = 0; r < records; ++r) {
    std::string& text = texts[r];
    text = fmt::format("+{}\x14\x14", r);
    text.push_back('\0');
    while (next < spans.size() && spans[next].first / rate <= r) {
      const GestureSpan& span = spans[next];
      std::string entry = fmt::format("+{}\x15{}\x14{}\x14", seconds_text(double(span.first) / rate),
                                      seconds_text(double(span.count) / rate),
                                      annotation_text(span.name));
      entry.push_back('\0');
      if (text.size() + entry.size() > capacity) break;
      text += entry;
      ++next;
    }
  }
  if (next < spans.size()) {
    fail(path, fmt::format("the name of gesture \"{}\" is too long for the annotations",
                           spans[next].name));
  }
  return texts;
}

// Everything the file holds, checked and laid out before a byte is written.
struct BdfContent {
  const OrderedMap<SampleRows>& recordings;
  std::vector<GestureSpan> spans;
  unsigned rate = 0;
  std::size_t samples = 0;
  std::size_t records = 0;
  double start = 0.0;  // the first row's t
  std::vector<PhysicalRange> ranges;
  std::vector<std::string> annotations;  // per record
};

#if VEMORA_BDF_EXPORT

// libbiosig keeps some of its error state in globals: one export at a time.
std::mutex biosig_mutex;

struct HeaderDeleter {
  void operator()(HDRTYPE* hdr) const {
    if (hdr->FILE.OPEN) sclose(hdr);
    destructHDR(hdr);
  }
};
using Header = std::unique_ptr<HDRTYPE, HeaderDeleter>;

std::string biosig_error(HDRTYPE* hdr) {
  char* message = biosig_get_errormsg(hdr);
  std::string text = message ? message : "libbiosig reported an error";
  std::free(message);
  return text;
}

void set_channel(CHANNEL_TYPE& channel, const char* label, double min, double max,
                 unsigned rate, const char* unit) {
  std::snprintf(channel.Label, sizeof channel.Label, "%s", label);
  channel.Transducer[0] = '\0';
  channel.OnOff = 1;
  channel.PhysDimCode = *unit ? PhysDimCode(unit) : 0;
  channel.PhysMin = min;
  channel.PhysMax = max;
  channel.DigMin = digital_min;
  channel.DigMax = digital_max;
  // libbiosig scales with these on writing; readers derive the same from the fields above.
  channel.Cal = (max - min) / (digital_max - digital_min);
  channel.Off = min - digital_min * channel.Cal;
  channel.SPR = rate;
  channel.GDFTYP = 255 + 24;  // 24-bit integer, BDF's sample
  // Nothing is known of the armband's filters: the prefilter field stays empty.
  channel.LowPass = channel.HighPass = channel.Notch = std::numeric_limits<float>::quiet_NaN();
}

// Header fields libbiosig 2.5 cannot be told: the mark of BDF+ (it writes EDF+'s "EDF+C"
// into a BDF file too, and viewers then take the annotation channel for a signal); the
// prefilter fields, empty (it writes "HP:nanHz LP:nanHz" for unknown filters, which
// viewers refuse in the annotation channel); the annotation channel's unit, empty; and
// the unit text of the channels that have no coded unit; and the patient and recording
// fields in BDF+'s form ("X X X X"; "Startdate 16-DEC-2025 X X vemora": libbiosig writes
// three patient subfields, a mixed-case month and the login name as technician).
void write_uncoded_fields(const std::filesystem::path& file, std::size_t channel_total,
                          const std::tm& start) {
  std::FILE* out = std::fopen(file.string().c_str(), "r+b");
  if (!out) throw BdfExportError("cannot reopen the written file");
  bool ok = true;
  const auto put = [&](std::size_t offset, const std::string& text, std::size_t width) {
    const std::string field = fmt::format("{:<{}}", text, width);
    ok = ok && std::fseek(out, long(offset), SEEK_SET) == 0 &&
         std::fwrite(field.data(), 1, field.size(), out) == field.size();
  };
  put(192, "BDF+C", 5);
  static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  put(8, "X X X X", 80);
  put(88, fmt::format("Startdate {:02}-{}-{} X X vemora", start.tm_mday, months[start.tm_mon],
                      start.tm_year + 1900), 80);
  // Per channel: label 16, transducer 80, unit 8, four numbers of 8, prefilter 80.
  const std::size_t units = 256 + channel_total * (16 + 80);
  const std::size_t prefilters = units + channel_total * (8 + 4 * 8);
  for (std::size_t c = 0; c < channel_total; ++c) {
    put(prefilters + c * 80, "", 80);
    if (c == signal_count) {
      put(units + c * 8, "", 8);
    } else if (const ChannelUnit unit = unit_of(c); !*unit.coded) {
      put(units + c * 8, unit.text, 8);
    }
  }
  ok = std::fclose(out) == 0 && ok;
  if (!ok) throw BdfExportError("cannot write the units into the header");
}

void write_with_biosig(const std::filesystem::path& file, const BdfContent& content) {
  const auto& [recordings, spans, rate, samples, records, start, ranges, annotations] = content;
  const std::size_t channel_total = signal_count + 1;

  std::lock_guard lock(biosig_mutex);
  Header hdr(constructHDR(unsigned(channel_total), 0));
  if (!hdr) throw BdfExportError("libbiosig could not make a header");
  hdr->TYPE = BDF;
  hdr->VERSION = 0;
  hdr->SampleRate = rate;
  hdr->SPR = rate;
  hdr->NRec = nrec_t(records);
  const std::time_t whole_seconds = std::time_t(std::floor(start));
  std::tm local{};
  localtime_r(&whole_seconds, &local);
  // gdf_time counts 2^-32 days, and libbiosig takes the header's whole seconds from it by
  // rounding down: half a second more keeps a value that falls a hair short of a second.
  hdr->T0 = tm_time2gdf_time(&local) + gdf_time(std::ldexp(0.5 / 86400.0, 32));
  for (std::size_t c = 0; c < signal_count; ++c) {
    set_channel(hdr->CHANNEL[c], bdf_label(header[c]).c_str(), ranges[c].min, ranges[c].max,
                rate, unit_of(c).coded);
  }
  // The annotation channel carries text, three bytes a sample: its physical and digital
  // ranges are the same, so each sample's value is its three bytes, unscaled.
  set_channel(hdr->CHANNEL[signal_count], "BDF Annotations", digital_min, digital_max, rate, "");

  HDRTYPE* opened = sopen(file.string().c_str(), "w", hdr.get());
  if (!opened || biosig_check_error(opened)) throw BdfExportError(biosig_error(hdr.get()));

  // One block for the whole file, channel after channel: libbiosig 2.5's swrite writes the
  // header's count of records in each call, whatever count it is given. The block takes
  // 8 bytes a value, about what the session's rows take in memory.
  const std::size_t length = records * rate;
  std::vector<double> block(channel_total * length);
  std::size_t sample = 0;
  for (const GestureSpan& span : spans) {
    for (const SampleRow& row : recordings.at(span.name)) {
      for (std::size_t c = 0; c < signal_count; ++c) block[c * length + sample] = row[c];
      ++sample;
    }
  }
  for (; sample < length; ++sample) {  // the last record, filled with the last row
    for (std::size_t c = 0; c < signal_count; ++c)
      block[c * length + sample] = block[c * length + samples - 1];
  }
  double* annotation = block.data() + signal_count * length;
  for (std::size_t r = 0; r < records; ++r) {
    std::string text = annotations[r];
    text.resize(3 * std::size_t(rate), '\0');
    for (std::size_t i = 0; i < rate; ++i) {
      const auto byte = [&](std::size_t k) { return std::int32_t(std::uint8_t(text[3 * i + k])); };
      std::int32_t value = byte(0) | byte(1) << 8 | byte(2) << 16;
      if (value >= (1 << 23)) value -= 1 << 24;
      annotation[r * rate + i] = value;
    }
  }
  if (swrite(block.data(), records, hdr.get()) != records || biosig_check_error(hdr.get())) {
    throw BdfExportError(biosig_error(hdr.get()));
  }
  if (sclose(hdr.get()) != 0 || biosig_check_error(hdr.get())) {
    throw BdfExportError(biosig_error(hdr.get()));
  }
  write_uncoded_fields(file, channel_total, local);
}

#endif

}  // namespace

bool bdf_export_available() {
#if VEMORA_BDF_EXPORT
  return true;
#else
  return false;
#endif
}

std::string bdf_label(std::string_view column) {
  std::string label(column);
  for (const auto& [long_name, short_name] :
       {std::pair{"ANGULAR_VELOCITY_", "ANG_VELOCITY_"}, std::pair{"LINEAR_ACCELERATION_", "LIN_ACCEL_"}}) {
    const std::string_view prefix(long_name);
    if (column.starts_with(prefix)) label = short_name + std::string(column.substr(prefix.size()));
  }
  return label;
}

unsigned estimated_sample_rate(const OrderedMap<SampleRows>& recordings) {
  double rows = 0.0;
  double seconds = 0.0;
  for (const auto& [gesture, gesture_rows] : recordings) {
    if (gesture_rows.size() <= samples_per_frame) continue;
    const double span = gesture_rows.back()[t_column] - gesture_rows.front()[t_column];
    if (!(span > 0.0)) continue;
    rows += double(gesture_rows.size() - samples_per_frame);
    seconds += span;
  }
  const double rate = seconds > 0.0 ? std::round(rows / seconds) : 0.0;
  if (!(rate >= 1.0 && rate <= 1e6)) {
    throw BdfExportError(
        "the sample rate cannot be estimated: no recording spans more than one frame in time");
  }
  return unsigned(rate);
}

BdfExportSummary export_bdf(const OrderedMap<SampleRows>& recordings,
                            const std::filesystem::path& path, const BdfExportOptions& options) {
  BdfContent content{recordings, {}, 0, 0, 0, 0.0, {}, {}};
  for (const auto& [gesture, rows] : recordings) {
    if (rows.empty()) continue;
    content.spans.push_back({gesture, content.samples, rows.size()});
    content.samples += rows.size();
  }
  if (content.spans.empty()) fail(path, "there are no recorded rows");
  try {
    content.rate = options.sample_rate ? *options.sample_rate : estimated_sample_rate(recordings);
  } catch (const BdfExportError& error) {
    fail(path, error.what());
  }
  if (content.rate == 0) fail(path, "the sample rate is 0");
  content.records = (content.samples + content.rate - 1) / content.rate;
  content.start = recordings.at(content.spans.front().name).front()[t_column];
  content.ranges = physical_ranges(recordings, path);
  content.annotations = annotation_records(content.spans, content.rate, content.records,
                                           3 * std::size_t(content.rate), path);
#if VEMORA_BDF_EXPORT
  const std::optional<NewFileFailure> failure =
      write_new_file_safely(path, [&](AtomicFile& file) {
        // libbiosig opens the file by its name and writes it whole.
        file.close_handle();
        write_with_biosig(file.temp_path(), content);
      });
  if (failure) {
    fail(path, failure->name_taken ? "a file of that name exists; it was left as it was"
                                   : failure->reason);
  }
  return {signal_count, content.spans.size(), content.samples, content.rate};
#else
  fail(path, "this build has no BDF+ export (libbiosig was not found when it was built)");
#endif
}

std::string bdf_exported_line(const std::filesystem::path& path, const BdfExportSummary& summary) {
  return fmt::format("BDF+ exported to {}: {} channels, {} gestures, {} s", path.string(),
                     summary.channels, summary.gestures, seconds_text(summary.seconds()));
}

}  // namespace vemora
