#include "libs/pictures/IMPictrue.h"

bool CIMPictrue::FitBitmap(HBITMAP bitmap, int width, int height) {
  try {
    m_Bitmap.DeleteObject();
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
      m_nWidth = m_nHeight = 0;
      m_frame.clear();
      return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    // The chain reads the given bitmap and keeps its result as this one's.
    if (!bitmap || !m_Bitmap.ResizeImage(bitmap, width, height)) {
      m_Bitmap.DeleteObject();
      return false;
    }
    return true;
  } catch (...) {
    m_Bitmap.DeleteObject();
    return false;
  }
}

void CIMPictrue::LoadPicture(const CString& path, int width, int height) {
  try {
    m_strPath = path;
    m_Bitmap.DeleteObject();
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
      m_nWidth = m_nHeight = 0;
      m_frame.clear();
      return;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    if (m_Bitmap.LoadImage(path, m_crBackground) && !m_Bitmap.ResizeImage(nullptr, width, height))
      m_Bitmap.DeleteObject();
  } catch (...) {
    // A picture that cannot be made is no picture: nothing is shown.
    m_Bitmap.DeleteObject();
  }
}
