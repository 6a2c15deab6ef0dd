#include "platform/image/CutImage.h"

#include <jpeglib.h>

#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/Path.h"

namespace {

// The program names files in its own form (GBK, '\\' separators, any case);
// a name that form cannot map is taken as it stands.
QString PictureFile(LPCTSTR path) {
  std::string native;
  if (plat::NativePath(path, native)) return QString::fromStdString(native);
  return plat::ui::FilePath(path);
}

// libjpeg's error manager with a way back to the call that started the work.
struct JpegErrors {
  jpeg_error_mgr standard;  // first: the library hands back a pointer to it
  std::jmp_buf back;

  [[noreturn]] static void Exit(j_common_ptr info) {
    (*info->err->output_message)(info);
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->back, 1);
  }
};

}  // namespace

bool CCutImage::Load(LPCTSTR path) {
  m_image = QImage();
  if (!path) return false;
  QString file = PictureFile(path);
  // The formats are tried in this order whatever the file's name says.
  for (const char* format : {"gif", "bmp", "jpeg", "png"}) {
    QImageReader reader(file, format);
    QImage image = reader.read();
    if (!image.isNull()) {
      m_image = image;
      return true;
    }
  }
  return false;
}

bool CCutImage::Draw(CDC* pDC, int x, int y, int cx, int cy) const {
  if (!pDC || m_image.isNull()) return false;
  HBITMAP bitmap = MakeBitmap();
  CDC memory;
  memory.CreateCompatibleDC(pDC);
  HGDIOBJ old = memory.SelectObject(bitmap);
  int w = cx < 0 ? m_image.width() : cx;
  int h = cy < 0 ? m_image.height() : cy;
  BOOL ok = (w == m_image.width() && h == m_image.height())
                ? pDC->BitBlt(x, y, w, h, &memory, 0, 0, SRCCOPY)
                : pDC->StretchBlt(x, y, w, h, &memory, 0, 0, m_image.width(), m_image.height(), SRCCOPY);
  memory.SelectObject(old);
  DeleteObject(bitmap);
  return ok != FALSE;
}

HBITMAP CCutImage::MakeBitmap() const {
  if (m_image.isNull()) return nullptr;
  return plat::ui::BitmapFromImage(m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

bool CCutImage::CreateFromBitmap(HBITMAP bitmap) {
  if (!bitmap || bitmap->image.isNull()) return false;
  m_image = bitmap->image.copy();
  return true;
}

bool CCutImage::IncreaseBpp24() {
  if (m_image.isNull()) return false;
  if (m_image.hasAlphaChannel()) {
    QImage flat(m_image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, m_image);
    painter.end();
    m_image = flat;
  } else {
    m_image = m_image.convertToFormat(QImage::Format_RGB888);
  }
  return true;
}

bool CCutImage::IsGrayScale() const {
  if (m_image.isNull()) return false;
  if (m_image.format() == QImage::Format_Grayscale8 || m_image.format() == QImage::Format_Grayscale16) return true;
  if (m_image.format() != QImage::Format_Indexed8) return false;
  const QList<QRgb> table = m_image.colorTable();
  return !table.isEmpty() && std::all_of(table.begin(), table.end(), [](QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
  });
}

bool CCutImage::SaveJpeg(LPCTSTR path, int quality) const {
  if (m_image.isNull() || !path) return false;
  const bool grey = IsGrayScale();
  QImage rgb = m_image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  QByteArray native = PictureFile(path).toLocal8Bit();
  FILE* file = std::fopen(native.constData(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.standard);
  // The library's own error exit ends the process; a write error (a full
  // disk) comes back here instead and is the caller's failure.
  errors.standard.error_exit = &JpegErrors::Exit;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_compress(&info);
    std::fclose(file);
    std::remove(native.constData());  // a cut-off picture is no picture
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(rgb.width());
  info.image_height = static_cast<JDIMENSION>(rgb.height());
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  bool ok = std::fflush(file) == 0;
  return std::fclose(file) == 0 && ok;
}
