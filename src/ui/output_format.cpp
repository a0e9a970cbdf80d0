/*
 * Asks for one of three output file types and passes the choice as 0, 1 or 2. The overload with
 * Settings reads the stored type, runs the other overload to show the dialog, and stores the
 * result; a cancel leaves the settings and the caller's value unchanged.
 */
#include "ui/output_format.h"

#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "ui/dialog_common.h"
#include "ui/list_dialogs_logic.h"

namespace korvalin {

OutputFormatDialog::OutputFormatDialog(QWidget* parent, const OutputFormatOptions& options)
    : QDialog(parent) {
  InitDialog(this, "OutputFormat", "Save as", 2685, 1755, 80, true);
  const char* captions[3] = {"&Text file", "&Windows Write file", "&Rich text format file (RTF)"};
  for (int i = 0; i < 3; ++i) {
    file_type_[i] = new QRadioButton(QString::fromLatin1(captions[i]), this);
    const std::string name = "FileType(" + std::to_string(i) + ")";
    // Tops are 270 twips apart: 75, 345, 615. The names must match those given to AllowGrowing
    // below.
    PlaceControl(file_type_[i], name.c_str(), 120, 75 + i * 270, 2430, 255);
  }
  QPushButton* ok = DialogButton(this, "OK", "OK", 120, 945, 1095, 345);
  QPushButton* cancel = DialogButton(this, "Cancel", "Cancel", 1335, 945, 1095, 345);
  ok->setDefault(true);
  // Larger, the choices widen and the buttons keep to the bottom corners.
  AllowGrowing(this, this,
               {{"FileType(0)", 0, 0, 1, 0},
                {"FileType(1)", 0, 0, 1, 0},
                {"FileType(2)", 0, 0, 1, 0},
                {"OK", 0, 1, 0, 0},
                {"Cancel", 1, 1, 0, 0}});
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Clamped, so 7 checks the third button and -1 the first, and the dialog opens with a choice
  // made.
  file_type_[std::clamp(options.FileType, 0, 2)]->setChecked(true);
}

int OutputFormatDialog::FileType() const {
  for (int i = 0; i < 3; ++i)
    if (file_type_[i]->isChecked()) return i;
  return 0;
}

bool RunOutputFormat(QWidget* parent, OutputFormatOptions& options) {
  OutputFormatDialog dialog(parent, options);
  PlaceDialog(&dialog);
  // `options` is written only after OK, so a cancelled dialog leaves the caller's choice as it
  // was.
  if (ExecDialog(&dialog) != QDialog::Accepted) return false;
  options.FileType = dialog.FileType();
  return true;
}

bool RunOutputFormat(QWidget* parent, const Settings& settings, int& file_type) {
  OutputFormatOptions options;
  options.FileType = ReadOutputFileType(settings);
  if (!RunOutputFormat(parent, options)) return false;
  WriteOutputFileType(settings, options.FileType);
  file_type = options.FileType;
  return true;
}

}  // namespace korvalin
