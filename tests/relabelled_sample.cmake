# The sample (examples/sample.lst) as relabel writes it, the README's example, as hex: labels
# L00000 to L00002, TAB-separated columns, CR LF line ends. Included by the package tests.
string(CONCAT relabelled_sample "094c440952312023300d0a" "094c4409523220303230300d0a"
              "4c30303030300943414c4c094c30303030320d0a" "094a4e5a094c30303030300d0a"
              "4c3030303031095245540d0a" "4c3030303032094144440952312052320d0a"
              "094a4d50094c30303030310d0a" "0944570931360d0a")
