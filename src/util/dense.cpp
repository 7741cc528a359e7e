/*
 * Multiplies row-major float matrices by mapping their buffers as Eigen matrices, without copying,
 * and writing the product straight into a newly allocated result.
 */
#include "util/dense.h"

#include <Eigen/Core>

namespace kivolt {
namespace {

using RowMajor =
    Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

}  // namespace

Matrix<float> matmul(MatrixView<float> a, MatrixView<float> b) {
  Matrix<float> out = Matrix<float>::zeros(a.rows, b.cols);
  const Eigen::Map<const RowMajor> ma(a.data, static_cast<Eigen::Index>(a.rows),
                                      static_cast<Eigen::Index>(a.cols));
  const Eigen::Map<const RowMajor> mb(b.data, static_cast<Eigen::Index>(b.rows),
                                      static_cast<Eigen::Index>(b.cols));
  Eigen::Map<RowMajor> mo(out.data.data(), static_cast<Eigen::Index>(out.rows),
                          static_cast<Eigen::Index>(out.cols));
  // noalias lets Eigen write into out without a temporary; out is fresh storage, so it overlaps
  // neither input.
  mo.noalias() = ma * mb;
  return out;
}

}  // namespace kivolt
