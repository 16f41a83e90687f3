#include "core/session/model_report_csv.h"

#include <limits>

namespace vemora {

void write_model_report(CsvWriter& csv, const ModelReport& report) {
  csv.header({"gesture", "class", "windows", "recall", "precision"});
  for (std::size_t i = 0; i < report.class_count(); ++i) {
    csv.field(report.gestures[i]);
    csv.whole_number(report.classes[i]);
    csv.whole_number(static_cast<long long>(report.windows(i)));
    csv.number(report.recall(i));
    csv.number(report.precision(i).value_or(std::numeric_limits<double>::quiet_NaN()));
    csv.end_row();
  }
  ColumnList matrix_header{"true/predicted"};
  matrix_header.insert(matrix_header.end(), report.gestures.begin(), report.gestures.end());
  csv.header(matrix_header);
  for (std::size_t i = 0; i < report.class_count(); ++i) {
    csv.field(report.gestures[i]);
    for (std::size_t j = 0; j < report.class_count(); ++j) {
      csv.whole_number(static_cast<long long>(report.count(i, j)));
    }
    csv.end_row();
  }
}

}  // namespace vemora
