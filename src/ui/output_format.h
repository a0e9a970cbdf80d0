// The dialog `OutputFormat` ("Save as"): the format of a report file when
// the report goes to a file or an editor. It starts with the format stored
// under [Output] "File type" and stores the chosen one on OK.
#pragma once

#include <QDialog>

#include "persistence/settings.h"

class QRadioButton;

namespace korvalin {

struct OutputFormatOptions {
  int FileType = 0;  // 0 text, 1 Write, 2 RTF
};

// Modal, starting from options.FileType. True on OK with the choice in
// `options`.
bool RunOutputFormat(QWidget* parent, OutputFormatOptions& options);
// As the output channel uses it: starts from the stored format, stores the
// chosen one on OK. True on OK with the format in `file_type`.
bool RunOutputFormat(QWidget* parent, const Settings& settings, int& file_type);

class OutputFormatDialog : public QDialog {
  Q_OBJECT
 public:
  OutputFormatDialog(QWidget* parent, const OutputFormatOptions& options);
  int FileType() const;
  QRadioButton* FileTypeButton(int index) const { return file_type_[index]; }

 private:
  QRadioButton* file_type_[3] = {};
};

}  // namespace korvalin
