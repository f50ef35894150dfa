library(testthat)
library(tavrolin)

test_check("tavrolin")
