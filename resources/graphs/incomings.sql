-- Доходы за период по статьям в основной валюте, от больших к меньшим (без переводов и обменов).
SELECT
  O.ARTICLE AS RNAME,
  SUM(O.CVALUE * O.SCALE) / 10000.0 AS RVALUE
FROM INCOMINGS_V O
WHERE O.ARTICLE_TYPE = 1
  AND O.CDATE BETWEEN :MinDate AND :MaxDate
  AND (O.USER_ID = :UserId OR :IsAdmin)
GROUP BY O.ARTICLE_ID
ORDER BY RVALUE DESC, RNAME
