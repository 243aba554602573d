-- Расходы за период по контрагентам в основной валюте, от больших к меньшим.
SELECT
  IFNULL(O.CONTRACTOR, '(без контрагента)') AS RNAME,
  SUM(O.CVALUE * O.SCALE) / 10000.0 AS RVALUE
FROM OUTCOMINGS_V O
WHERE O.ARTICLE_TYPE = 2
  AND O.CDATE BETWEEN :MinDate AND :MaxDate
  AND (O.USER_ID = :UserId OR :IsAdmin)
GROUP BY O.CONTRACTOR_ID
ORDER BY RVALUE DESC, RNAME
