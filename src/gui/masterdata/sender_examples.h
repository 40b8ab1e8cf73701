#pragma once
// The two example windows of the sender form: the form itself drawn with
// filled-in example values, the fields that matter outlined and explained.
class QWidget;

namespace veldrin {
class Dm;
}

namespace veldrin::gui {

// which: 1 "資料設定範例(一)" (the sender and its post office, payment by
// remittance to a savings account), 2 "資料設定範例(二)" (payment to a giro account).
QWidget *makeSenderExample(Dm &dm, int which, QWidget *parent);

} // namespace veldrin::gui
