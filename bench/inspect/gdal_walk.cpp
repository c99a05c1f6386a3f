// gdal_walk PATH...: the floor the exact inspection is measured against —
// open each dataset read-only, iterate every feature of every layer, read
// each field in its own type and take the geometry, nothing else. Prints the
// features read and a checksum so no read can be left out.
#include <gdal.h>
#include <ogr_api.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  GDALAllRegister();
  std::int64_t features = 0;
  double sum = 0;
  for (int arg = 1; arg < argc; ++arg) {
    GDALDatasetH dataset = GDALOpenEx(argv[arg], GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!dataset) {
      std::fprintf(stderr, "cannot open %s\n", argv[arg]);
      return 1;
    }
    for (int l = 0; l < GDALDatasetGetLayerCount(dataset); ++l) {
      OGRLayerH layer = GDALDatasetGetLayer(dataset, l);
      OGRFeatureDefnH definition = OGR_L_GetLayerDefn(layer);
      const int fields = OGR_FD_GetFieldCount(definition);
      OGR_L_ResetReading(layer);
      while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
        ++features;
        for (int i = 0; i < fields; ++i) {
          if (!OGR_F_IsFieldSetAndNotNull(feature, i)) continue;
          switch (OGR_Fld_GetType(OGR_FD_GetFieldDefn(definition, i))) {
            case OFTInteger:
            case OFTInteger64:
              sum += static_cast<double>(OGR_F_GetFieldAsInteger64(feature, i));
              break;
            case OFTReal:
              sum += OGR_F_GetFieldAsDouble(feature, i);
              break;
            case OFTDate:
            case OFTDateTime: {
              int y, m, d, h, mi, tz;
              float s;
              OGR_F_GetFieldAsDateTimeEx(feature, i, &y, &m, &d, &h, &mi, &s, &tz);
              sum += y;
              break;
            }
            default:
              sum += static_cast<double>(std::strlen(OGR_F_GetFieldAsString(feature, i)));
          }
        }
        if (OGR_F_GetGeometryRef(feature)) sum += 1;
        OGR_F_Destroy(feature);
      }
    }
    GDALClose(dataset);
  }
  std::printf("%lld features, checksum %.0f\n", static_cast<long long>(features), sum);
  return 0;
}
