// The picture control: shows a picture at its natural size from the top-left corner,
// or stretched to fill the control; where there is no picture the parent shows through.
#pragma once

#include <QWidget>

#include "platform/vcl/graphics.h"

namespace vcl {

class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent = nullptr);

    TPicture& Picture() { return m_picture; }
    const TPicture& Picture() const { return m_picture; }
    // Call after loading a new picture into Picture().
    void PictureChanged() { update(); }

    bool Stretch() const { return m_stretch; }
    void SetStretch(bool stretch);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TPicture m_picture;
    bool m_stretch = false;
};

} // namespace vcl
