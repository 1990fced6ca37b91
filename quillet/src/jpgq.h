// The JPEG quality window.
#pragma once

#include "vcl/vcl.h"

namespace quillet {

// Keeps the JPEG quality in SpinEdit1 for as long as the window object lives, whether shown or
// hidden.
class TJPGQ : public vcl::TForm {
public:
    explicit TJPGQ(vcl::TComponent* owner);
    ~TJPGQ() override;
    vcl::TSpinEdit* SpinEdit1;
    vcl::TBitBtn* BitBtn1;
    void FormCreate(vcl::TObject* Sender);
    void BitBtn1Click(vcl::TObject* Sender);
};

extern TJPGQ* JPGQ;

}  // namespace quillet
